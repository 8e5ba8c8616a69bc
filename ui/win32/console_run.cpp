// The console run on Windows. The program is a windowed one: it has no console of its own, so
// it takes its parent's (cmd, PowerShell) for whatever stream the parent did not redirect.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <optional>

#include "ui/desktop.h"
#include "ui/win32/power.h"
#include "ui/win32/session_end_window.h"
#include "ui/win32/text.h"

namespace ui {
namespace {

constexpr char kNotice[] =
    "\r\nbrisolt: a drive's firmware is being written and cannot be stopped now; the program "
    "ends once the drive is done\r\n";

std::atomic<bool> holding{false};
std::atomic<bool> askedToEnd{false};

// Ctrl-C, Ctrl-Break and the console's close while a drive is written: noted and said, and the
// process goes on. A console's close only waits a few seconds; that much the system allows.
BOOL WINAPI OnConsoleControl(DWORD) {
  if (!holding.load())
    return FALSE;
  askedToEnd.store(true);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), kNotice, sizeof kNotice - 1, &written, nullptr);
  return TRUE;
}

class ConsoleGuards final : public console::CriticalWork {
 public:
  void Begin(const std::string&, const std::string& why) override {
    awake_.Begin(win32::Wide(why));
    // Made at the first run that writes: a listing needs no window, not even a hidden one.
    if (!sessionEnd_)
      sessionEnd_.emplace();
    sessionEnd_->Hold(win32::Wide(why));
    askedToEnd.store(false);
    holding.store(true);
  }
  bool EndRequested() const override { return holding.load() && askedToEnd.load(); }
  bool End() override {
    holding.store(false);
    if (sessionEnd_)
      sessionEnd_->Release();
    awake_.End();
    return askedToEnd.exchange(false);
  }

 private:
  win32::AwakeHold awake_{win32::SystemPowerFunctions()};
  // The session's end refused meanwhile, as the window refuses it.
  std::optional<win32::SessionEndWindow> sessionEnd_;
};

bool Redirected(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void TakeParentConsole() {
  const bool out = Redirected(STD_OUTPUT_HANDLE);
  const bool err = Redirected(STD_ERROR_HANDLE);
  const bool in = Redirected(STD_INPUT_HANDLE);
  if ((out && err && in) || !::AttachConsole(ATTACH_PARENT_PROCESS))
    return;
  if (!out)
    std::freopen("CONOUT$", "w", stdout);
  if (!err)
    std::freopen("CONOUT$", "w", stderr);
  if (!in)
    std::freopen("CONIN$", "r", stdin);
}

}  // namespace

int RunOnConsole(bool textToStandardError, const ConsoleProgram& program) {
  TakeParentConsole();
  ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  const std::unique_ptr<console::Terminal> terminal =
      console::StandardTerminal(textToStandardError);
  ConsoleGuards guards;
  return program(*terminal, guards);
}

}  // namespace ui
