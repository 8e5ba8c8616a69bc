// The desktop program on Linux: the Qt widget set, the platform's services and the image
// embedded at build time.
#include <QApplication>

#include "app/entry.h"
#include "image/image.h"
#include "os/os.h"
#include "ui/qt/qt_widget_set.h"

int main(int /*argc*/, char** argv) {
  // The program takes no arguments: Qt sees the program's name and nothing else.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  ui::qt::QtWidgetSet widgets;
  return app::BrisoltMain(widgets, os::NativeServices(), image::EmbeddedImage());
}
