#include "app/entry.h"

#include <memory>

#include "app/main.h"

namespace app {

int BrisoltMain(ui::WidgetSet& widgets, os::Services& services, const image::ImageState& image) {
  // A second start only brings the running instance forward.
  if (widgets.BringRunningInstanceForward(kApplicationTitle))
    return 0;

  std::unique_ptr<Program> program;  // outlives the application and its forms
  ui::Application application(widgets);
  application.Initialize();
  application.SetTitle(kApplicationTitle);
  widgets.RegisterInstance(kApplicationTitle);
  try {
    program = std::make_unique<Program>(application, services, image);
    application.CreateForm<TForm1>(*program);
    application.Run();
  } catch (const ui::Exception& e) {
    application.ShowException(e);
  }
  // On the paths that did not quit through QuitApplication (an exception) the manager library
  // is still loaded: it goes with the program's transport, still at most once.
  return 0;
}

}  // namespace app
