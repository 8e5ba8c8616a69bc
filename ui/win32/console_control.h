// What the console's control events do to a run that writes a drive. The system calls the
// handler on a thread of its own for each event. Outside the hold none of them is ours: the
// handler declines, and the system's default ends the process as for any console program.
// While a drive is written:
// - Ctrl-C and Ctrl-Break are noted and said, and answered at once: the process goes on, and
//   the run ends once the drive is done.
// - The console's close, the user's logoff and the system's shutdown cannot be refused: the
//   system ends the process as soon as the handler returns, or once its own time for the
//   handler has run out (a few seconds for a close). The handler says so and waits for the
//   drive meanwhile, which may be done within that time. (A program with windows, as this
//   one is, hears of a logoff or shutdown from the system's query to its windows, which the
//   hidden window refuses; the handler waits all the same where the system tells it.)
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string_view>

namespace ui::win32 {

// The handler's notice, for whoever reads the console.
using ConsoleSay = std::function<void(std::string_view text)>;

// The hold as the run and the handler share it.
struct ConsoleHold {
  std::atomic<bool> holding{false};
  // An end was asked for meanwhile: the run ends once the drive is done.
  std::atomic<bool> askedToEnd{false};
};

// The handler's answer to one control event: TRUE where the event is dealt with here, FALSE
// where the system's default is to end the process. `driveDone` is signalled once the drive
// is done and the hold released.
BOOL AnswerConsoleControl(DWORD event, ConsoleHold& hold, HANDLE driveDone, const ConsoleSay& say);

// The hold, and the event that tells a waiting handler that the drive is done.
class ConsoleControl {
 public:
  explicit ConsoleControl(ConsoleSay say);
  ~ConsoleControl();
  ConsoleControl(const ConsoleControl&) = delete;
  ConsoleControl& operator=(const ConsoleControl&) = delete;

  void Hold();
  // Lets a waiting handler return; true when an end was asked for meanwhile.
  bool Release();
  // Whether an end has been asked for since Hold; the hold goes on.
  bool EndRequested() const { return hold_.holding.load() && hold_.askedToEnd.load(); }
  BOOL Answer(DWORD event) { return AnswerConsoleControl(event, hold_, driveDone_, say_); }

  // Signalled whenever nothing is held.
  HANDLE DriveDone() const { return driveDone_; }

 private:
  ConsoleSay say_;
  ConsoleHold hold_;
  HANDLE driveDone_;  // manual reset: every handler waiting is let go
};

}  // namespace ui::win32
