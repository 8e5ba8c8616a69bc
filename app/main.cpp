// The program's entry on either desktop: the widget set this build links, the platform's
// services and the image embedded at build time. It takes no command-line arguments.
#include "app/entry.h"
#include "image/image.h"
#include "os/os.h"
#include "ui/desktop.h"

namespace {

int Brisolt(ui::WidgetSet& widgets) {
  return app::BrisoltMain(widgets, os::NativeServices(), image::EmbeddedImage());
}

}  // namespace

int main(int argc, char** argv) {
  return ui::RunOnDesktop(argc, argv, &Brisolt);
}
