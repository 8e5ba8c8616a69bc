/*
 * Turns the program's arguments into a CommandLine: a window run, help, version, a console run
 * with its ConsoleOptions, or a usage error with one sentence. ParseCommandLine reads the
 * arguments after the program's name in three passes. The first answers --help or --version
 * wherever they stand. The second decides whether any argument is a console flag at all. Only then
 * does the third map each argument through the kFlags table and check that the flags fit together.
 * HelpText builds the text --help prints from the program's name and purpose.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <span>

namespace app {
namespace {

// One value per console option. Each has its case in ParseCommandLine's switch, which sets a local
// or a ConsoleOptions field.
enum class Flag { kList, kUpdate, kYes, kAllowSame, kAllowOlder, kDryRun, kJson };

struct FlagRow {
  std::string_view name;
  Flag flag;
};

// Decides both whether a run is a console run and what each argument sets. A flag added here also
// needs its case in the switch. Matching is exact, so "--List" or "--list=1" is not a flag.
constexpr std::array kFlags = {
    FlagRow{"--list", Flag::kList},
    FlagRow{"--update", Flag::kUpdate},
    FlagRow{"--yes", Flag::kYes},
    FlagRow{"--allow-same", Flag::kAllowSame},
    FlagRow{"--allow-older", Flag::kAllowOlder},
    FlagRow{"--dry-run", Flag::kDryRun},
    FlagRow{"--json", Flag::kJson},
};

// Linear search of the table; null for any argument not in it.
const FlagRow* FindFlag(std::string_view argument) {
  const auto row = std::find_if(kFlags.begin(), kFlags.end(),
                                [&](const FlagRow& r) { return r.name == argument; });
  return row != kFlags.end() ? &*row : nullptr;
}

// A CommandLine of the given kind with default console options and an empty problem.
CommandLine Line(CommandLine::Kind kind) {
  CommandLine line;
  line.kind = kind;
  return line;
}

CommandLine Usage(std::string problem) {
  CommandLine line = Line(CommandLine::Kind::kUsageError);
  line.problem = std::move(problem);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  // argv[0] is the program's name and is skipped. With argc 0 or 1 the span is empty, both loops
  // do nothing and `return {}` gives a window run.
  const std::span<const char* const> arguments(argv + 1, argc > 1 ? argc - 1 : 0);
  // This pass runs before any validation, so "--bogus --help" still prints help rather than a
  // usage error.
  for (const char* argument : arguments) {
    if (std::string_view(argument) == "--help")
      return Line(CommandLine::Kind::kHelp);
    if (std::string_view(argument) == "--version")
      return Line(CommandLine::Kind::kVersion);
  }
  // "brisolt file.iso" has no flag: the window opens and the argument is ignored. "brisolt
  // file.iso --list" has one, so file.iso becomes an unknown-argument error.
  const bool console = std::any_of(arguments.begin(), arguments.end(),
                                   [](const char* a) { return FindFlag(a) != nullptr; });
  if (!console)
    return {};

  bool list = false;
  bool update = false;
  ConsoleOptions options;
  for (const char* argument : arguments) {
    const FlagRow* row = FindFlag(argument);
    // The first unknown argument ends parsing. A repeated flag is accepted and only sets the same
    // bool again.
    if (row == nullptr)
      return Usage("unknown argument \"" + std::string(argument) + "\"");
    switch (row->flag) {
      case Flag::kList:
        list = true;
        break;
      case Flag::kUpdate:
        update = true;
        break;
      case Flag::kYes:
        options.yes = true;
        break;
      case Flag::kAllowSame:
        options.allowSame = true;
        break;
      case Flag::kAllowOlder:
        options.allowOlder = true;
        break;
      case Flag::kDryRun:
        options.dryRun = true;
        break;
      case Flag::kJson:
        options.json = true;
        break;
    }
  }
  // Equality catches both neither and both: "--json" alone and "--list --update" both end here.
  if (list == update)
    return Usage("give one of --list and --update");
  // --json is the only option that goes with --list.
  if (list && (options.yes || options.allowSame || options.allowOlder || options.dryRun))
    return Usage("--yes, --allow-same, --allow-older and --dry-run go with --update");
  options.action = list ? ConsoleOptions::Action::kList : ConsoleOptions::Action::kUpdate;
  CommandLine line = Line(CommandLine::Kind::kConsole);
  line.console = options;
  return line;
}

std::string HelpText(std::string_view name, std::string_view purpose) {
  const std::string n(name);
  // The purpose line follows the usage lines directly and ends with its own newline.
  return "Usage: " + n + " [--help | --version]\n" + "       " + n + " --list [--json]\n" +
         "       " + n + " --update [--yes] [--allow-same] [--allow-older] [--dry-run] [--json]\n" +
         std::string(purpose) +
         "\n"
         "Without options it opens its window: confirm, and press Update once.\n"
         "\n"
         "On the console, without a window:\n"
         "  --list         lists every CD-class device and what Update would do to it; reads "
         "only\n"
         "  --update       updates every matching drive, as the window's Update does\n"
         "  --yes          answers the rights question with Yes; a drive that no other option\n"
         "                 allows (the same or an older revision) is then skipped, not asked\n"
         "  --allow-same   installs over the same firmware revision\n"
         "  --allow-older  installs over a newer firmware revision\n"
         "  --dry-run      with --update: every check and question, nothing written; says what\n"
         "                 would be written to which drive\n"
         "  --json         one JSON document on standard output; messages go to standard "
         "error\n"
         "Without --yes, --update asks on the terminal, and refuses to start without one.\n"
         "\n"
         "Each drive is decided on its own: skipped when --yes does not allow it (declined)\n"
         "or when it fails its own checks (check-failed), reported busy when another program\n"
         "holds it. Ctrl-C while a drive is written lets it finish and starts no other.\n"
         "\n"
         "Exit status: 0 at least one drive updated (or would be) and the others current;\n"
         "1 a drive failed, failed its checks, was busy or not started, or the run ended with\n"
         "a failure message or without its JSON document: retry once the cause is gone;\n"
         "2 usage (also --update without --yes and without a terminal); 3 nothing to update\n"
         "(no drive of this firmware's model, or every one current). --list ends with 0, or\n"
         "1 when the drives cannot be asked.\n"
         "\n"
         "The window needs a desktop session; real drives need access to their /dev/sg* "
         "nodes.\n";
}

}  // namespace app
