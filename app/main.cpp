// The program's entry on either desktop: the widget set this build links, the platform's
// services and the image embedded at build time. It takes no command-line arguments beyond
// --help and --version, which the Linux desktop answers.
#include <string>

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
  const std::string version = std::string(BRISOLT_PROGRAM_VERSION) + " (firmware " +
                              image::EmbeddedImage().VersionTag.data() + ")";
  const ui::ProgramInfo info{
      .name = "brisolt",
      .version = version,
      .purpose = "Installs the firmware it carries into every matching VYK optical drive."};
  return ui::RunOnDesktop(argc, argv, info, &Brisolt);
}
