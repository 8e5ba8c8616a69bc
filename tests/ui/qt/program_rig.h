// The whole program on the Qt widget set. The manager library is the loadable simulator,
// found by the platform's own services as the executable finds it beside itself.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/main.h"
#include "image/image.h"
#include "os/os.h"
#include "qt_rig.h"
#include "tests/support/native_services_in.h"
#include "ui/application.h"
#include "ui/qt/qt_widget_set.h"

namespace qt_testing {

// The platform's services, with the program's directory where the simulated manager lies.
class SimulatorServices final : public test_support::NativeServicesIn {
 public:
  SimulatorServices() : NativeServicesIn(BRISOLT_SIM_MODULE_DIR) {}
};

// The program as the entry builds it, without the entry's main loop, so that a test can look
// at the window between construction and the end.
struct QtProgram {
  explicit QtProgram(os::Services& services) : services_(services) {
    QtApp();
    ws = std::make_unique<ui::qt::QtWidgetSet>();
    application = std::make_unique<ui::Application>(*ws);
    application->SetTitle(app::kApplicationTitle);
    program = std::make_unique<app::Program>(*application, services_, image::EmbeddedImage());
  }
  ~QtProgram() {
    application.reset();  // the forms go first, while the program they use is still there
    if (program)
      transport::ReleaseAspi(program->transport);
  }

  // Constructs the main window (start-up included) and shows it.
  app::TForm1& Start() {
    app::TForm1& form = application->CreateForm<app::TForm1>(*program);
    form.Show();
    return form;
  }
  QWidget* Widget(const ui::TControl& control) const { return ws->Widget(control); }

  os::Services& services_;
  std::unique_ptr<ui::qt::QtWidgetSet> ws;
  std::unique_ptr<app::Program> program;
  std::unique_ptr<ui::Application> application;
};

}  // namespace qt_testing
