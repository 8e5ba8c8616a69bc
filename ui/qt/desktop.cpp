// The program on Linux: Qt's application object, then the Qt widget set.
#include <QApplication>

#include "ui/desktop.h"
#include "ui/qt/qt_widget_set.h"

namespace ui {

int RunOnDesktop(int /*argc*/, char** argv, DesktopProgram program) {
  // The program takes no arguments: Qt sees the program's name and nothing else.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  qt::QtWidgetSet widgets;
  return program(widgets);
}

}  // namespace ui
