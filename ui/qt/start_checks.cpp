/*
 * Decides before Qt starts whether the environment names a display, and while a
 * DisplayFailureGuard lives, routes Qt's messages through a handler that turns a fatal one into
 * one plain line on standard error and exit status kNoDisplayStatus. The guard stores the program
 * and the handler it replaced in file-scope pointers that the plain-function handler reads, and
 * its destructor puts both back.
 */
#include "ui/qt/start_checks.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ui::qt {
namespace {

constexpr const char* kHowToStart =
    "start it from a desktop session (its menu entry, or a terminal inside the session)";

// Set while a DisplayFailureGuard lives; the message handler is a plain function.
const ProgramInfo* guardedProgram = nullptr;
QtMessageHandler previousHandler = nullptr;

// True only for a variable that is present and non-empty, so an empty DISPLAY= counts as unset.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

void EndWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Non-fatal messages go on to the handler that was installed before the guard, and are dropped
  // when there was none.
  if (type != QtFatalMsg) {
    if (previousHandler != nullptr) {
      previousHandler(type, context, text);
    }
    return;
  }
  const char* display = std::getenv("DISPLAY");
  // The name is printed with its length through %.*s, so it need not end with a NUL.
  std::fprintf(stderr, "%.*s: no window can be opened on the display \"%s\"; %s\n",
               static_cast<int>(guardedProgram->name.size()), guardedProgram->name.data(),
               display != nullptr ? display : "", kHowToStart);
  std::fflush(stderr);
  // Qt would abort after this handler returns; nothing of the program has run yet.
  std::_Exit(kNoDisplayStatus);
}

}  // namespace

bool DisplayNamed(const ProgramInfo& info) {
  // Any one of the three is enough; a named Qt platform passes even with neither display variable
  // set.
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
  // Only one guard may live at a time, since both pointers are single file-scope values.
  previousHandler = qInstallMessageHandler(&EndWithoutDisplay);
}

DisplayFailureGuard::~DisplayFailureGuard() {
  qInstallMessageHandler(previousHandler);
  previousHandler = nullptr;
  guardedProgram = nullptr;
}

}  // namespace ui::qt
