// What the command line asks for, read before anything loads: the window (no option of the
// console's), the help or version text, or a run on the console with its options.
#pragma once

#include <string>
#include <string_view>

namespace app {

struct ConsoleOptions {
  enum class Action { kList, kUpdate };
  Action action = Action::kList;
  // Answers the rights question and the newer-version question with Yes.
  bool yes = false;
  bool allowSame = false;
  bool allowOlder = false;
  // With kUpdate: every check and question, and nothing written.
  bool dryRun = false;
  bool json = false;
};

struct CommandLine {
  enum class Kind { kWindow, kHelp, kVersion, kConsole, kUsageError };
  Kind kind = Kind::kWindow;
  ConsoleOptions console{};
  // For kUsageError: what is wrong, in one sentence.
  std::string problem;
};

// --help and --version win over everything else, as they always have. Without any option of
// the console's the window starts and other arguments are ignored, as before; with one, every
// argument must be one of them and make sense with the others.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text that --help prints, with the exit statuses.
std::string HelpText(std::string_view name, std::string_view purpose);

// Exit statuses of a console run.
inline constexpr int kExitUpdated = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNothingToDo = 3;

}  // namespace app
