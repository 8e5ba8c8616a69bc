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
  // The library goes with the process in any case; on the paths that did not quit through
  // QuitApplication (an exception) it is released here, still at most once.
  if (program)
    transport::ReleaseAspi(program->transport);
  return 0;
}

}  // namespace app
