// The program on Linux: the display checked, then Qt's application object, then the Qt widget
// set.
#include <QApplication>
#include <optional>

#include "ui/desktop.h"
#include "ui/qt/qt_widget_set.h"
#include "ui/qt/single_instance.h"
#include "ui/qt/start_checks.h"

namespace ui {

int RunOnDesktop(int /*argc*/, char** argv, const ProgramInfo& info, DesktopProgram program) {
  if (!qt::DisplayNamed(info)) {
    return qt::kNoDisplayStatus;
  }
  qt::SettleRuntimeDirectory();
  // The program takes no arguments: Qt sees the program's name and nothing else.
  int qtArgc = 1;
  std::optional<QApplication> application;
  {
    const qt::DisplayFailureGuard guard(info);
    application.emplace(qtArgc, argv);
  }
  qt::QtWidgetSet widgets;
  return program(widgets);
}

}  // namespace ui
