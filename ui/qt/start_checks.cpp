#include "ui/qt/start_checks.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ui::qt {
namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr const char* kHowToStart =
    "start it from a desktop session (its menu entry, or a terminal inside the session)";

// Set while a DisplayFailureGuard lives; the message handler is a plain function.
const ProgramInfo* guardedProgram = nullptr;
QtMessageHandler previousHandler = nullptr;

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

void PrintHelp(const ProgramInfo& info) {
  std::printf(
      "Usage: %.*s [--help | --version]\n"
      "%.*s\n"
      "It takes no other arguments: start it, confirm, and press Update once.\n"
      "It needs a desktop session; real drives need access to their /dev/sg* nodes.\n",
      static_cast<int>(info.name.size()), info.name.data(), static_cast<int>(info.purpose.size()),
      info.purpose.data());
}

void PrintVersion(const ProgramInfo& info) {
  std::printf("%.*s %.*s\n", static_cast<int>(info.name.size()), info.name.data(),
              static_cast<int>(info.version.size()), info.version.data());
}

void EndWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (previousHandler != nullptr) {
      previousHandler(type, context, text);
    }
    return;
  }
  const char* display = std::getenv("DISPLAY");
  std::fprintf(stderr, "%.*s: no window can be opened on the display \"%s\"; %s\n",
               static_cast<int>(guardedProgram->name.size()), guardedProgram->name.data(),
               display != nullptr ? display : "", kHowToStart);
  std::fflush(stderr);
  // Qt would abort after this handler returns; nothing of the program has run yet.
  std::_Exit(kNoDisplayStatus);
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv, const ProgramInfo& info) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == kHelpOption) {
      PrintHelp(info);
      return 0;
    }
    if (argument == kVersionOption) {
      PrintVersion(info);
      return 0;
    }
  }
  return std::nullopt;
}

bool DisplayNamed(const ProgramInfo& info) {
  if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM")) {
    return true;
  }
  std::fprintf(
      stderr,
      "%.*s: no display to show its window on (DISPLAY and WAYLAND_DISPLAY are unset); %s\n",
      static_cast<int>(info.name.size()), info.name.data(), kHowToStart);
  return false;
}

DisplayFailureGuard::DisplayFailureGuard(const ProgramInfo& info) {
  guardedProgram = &info;
  previousHandler = qInstallMessageHandler(&EndWithoutDisplay);
}

DisplayFailureGuard::~DisplayFailureGuard() {
  qInstallMessageHandler(previousHandler);
  previousHandler = nullptr;
  guardedProgram = nullptr;
}

}  // namespace ui::qt
