// The program's entry on either desktop, or on the console: the widget set this build links,
// the platform's services and the image embedded at build time. The command line is read
// before anything loads: --help and --version are answered at once, a console option runs the
// program without a window, and anything else opens the window as always.
#include <cstdio>
#include <exception>
#include <string>

#include "app/command_line.h"
#include "app/console.h"
#include "app/entry.h"
#include "image/image.h"
#include "os/os.h"
#include "os/standard_streams.h"
#include "ui/console/console.h"
#include "ui/desktop.h"

namespace {

constexpr const char* kName = "brisolt";
constexpr const char* kPurpose =
    "Installs the firmware it carries into every matching VYK optical drive.";

int Brisolt(ui::WidgetSet& widgets) {
  return app::BrisoltMain(widgets, os::NativeServices(), image::EmbeddedImage());
}

// The document goes out whole or the script hears that it did not: a document lost to a full
// disk or a reader gone is said on standard error, and the run cannot end with 0.
int Deliver(const app::ConsoleResult& result, const ui::console::Terminal& terminal) {
  int status = result.status;
  if (!result.document.empty()) {
    std::fputs(result.document.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      std::fprintf(stderr, "%s: the JSON document could not be written to standard output\n",
                   kName);
      if (status != app::kExitUsage)
        status = app::kExitFailed;
    }
  }
  if (terminal.Lost())
    std::fprintf(stderr, "%s: some of the run's text could not be written (the run went on)\n",
                 kName);
  return status;
}

int Console(const app::ConsoleOptions& options, const std::string& version) {
  return ui::RunOnConsole(
      options.json, [&](ui::console::Terminal& terminal, ui::console::CriticalWork& critical) {
        const image::ImageState& image = image::EmbeddedImage();
        if (const std::optional<std::string> refusal = app::Refusal(options, terminal)) {
          std::fprintf(stderr, "%s: %s\n", kName, refusal->c_str());
          return Deliver(app::RefusedRun(options, image, version, *refusal), terminal);
        }
        app::ConsoleResult result;
        try {
          ui::console::ConsoleWidgetSet widgets(terminal, app::PolicyFor(options), &critical);
          result = app::RunConsole(options, widgets, os::NativeServices(), image, version);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "%s: the run ended with an error: %s\n", kName, e.what());
          result = app::FailedRun(options, image, version, e.what());
        }
        return Deliver(result, terminal);
      });
}

}  // namespace

int main(int argc, char** argv) {
  os::PrepareStandardStreams();
  const std::string version = std::string(BRISOLT_PROGRAM_VERSION) + " (firmware " +
                              image::EmbeddedImage().VersionTag.data() + ")";
  const app::CommandLine line = app::ParseCommandLine(argc, argv);
  switch (line.kind) {
    case app::CommandLine::Kind::kHelp:
      std::fputs(app::HelpText(kName, kPurpose).c_str(), stdout);
      return 0;
    case app::CommandLine::Kind::kVersion:
      std::printf("%s %s\n", kName, version.c_str());
      return 0;
    case app::CommandLine::Kind::kUsageError:
      std::fprintf(stderr, "%s: %s (see %s --help)\n", kName, line.problem.c_str(), kName);
      return app::kExitUsage;
    case app::CommandLine::Kind::kConsole:
      return Console(line.console, version);
    case app::CommandLine::Kind::kWindow:
      break;
  }
  const ui::ProgramInfo info{.name = kName, .version = version, .purpose = kPurpose};
  return ui::RunOnDesktop(argc, argv, info, &Brisolt);
}
