#include "ui/win32/console_control.h"

#include <utility>

namespace ui::win32 {
namespace {

constexpr std::string_view kHeldOff =
    "\r\nbrisolt: a drive's firmware is being written and cannot be stopped now; the program "
    "ends once that drive is done, and starts no other\r\n";
constexpr std::string_view kClosing =
    "\r\nbrisolt: a drive's firmware is being written; Windows ends this program a few seconds "
    "after its console closes or the session ends, which may cut the drive off. Waiting for "
    "the drive as long as Windows allows\r\n";

}  // namespace

BOOL AnswerConsoleControl(DWORD event, ConsoleHold& hold, HANDLE driveDone, const ConsoleSay& say) {
  if (!hold.holding.load())
    return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      hold.askedToEnd.store(true);
      say(kHeldOff);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      hold.askedToEnd.store(true);
      say(kClosing);
      // Returning ends the process: only the drive, or the system's own limit, ends this wait.
      ::WaitForSingleObject(driveDone, INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

ConsoleControl::ConsoleControl(ConsoleSay say)
    : say_(std::move(say)), driveDone_(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

ConsoleControl::~ConsoleControl() {
  ::CloseHandle(driveDone_);
}

// The event is reset before the hold shows, and set only after it has gone: a handler that
// sees the hold finds the event unset until the drive is done.
void ConsoleControl::Hold() {
  hold_.askedToEnd.store(false);
  ::ResetEvent(driveDone_);
  hold_.holding.store(true);
}

bool ConsoleControl::Release() {
  hold_.holding.store(false);
  ::SetEvent(driveDone_);
  return hold_.askedToEnd.exchange(false);
}

}  // namespace ui::win32
