// The console run on Windows. The program is a windowed one: it has no console of its own, so
// it takes its parent's (cmd, PowerShell) for whatever stream the parent did not redirect.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string_view>

#include "ui/desktop.h"
#include "ui/win32/console_control.h"
#include "ui/win32/power.h"
#include "ui/win32/session_end_window.h"
#include "ui/win32/text.h"

namespace ui {
namespace {

void SayOnStandardError(std::string_view text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

// Made once and never destroyed: the system may call the handler on a thread of its own at any
// time, even while the process ends.
win32::ConsoleControl& Control() {
  static auto* control = new win32::ConsoleControl(&SayOnStandardError);
  return *control;
}

// Ctrl-C, Ctrl-Break, the console's close and the session's end while a drive is written
// (console_control.h).
BOOL WINAPI OnConsoleControl(DWORD event) {
  return Control().Answer(event);
}

class ConsoleGuards final : public console::CriticalWork {
 public:
  void Begin(const std::string&, const std::string& why) override {
    awake_.Begin(win32::Wide(why));
    // Made at the first run that writes: a listing needs no window, not even a hidden one.
    if (!sessionEnd_)
      sessionEnd_.emplace();
    sessionEnd_->Hold(win32::Wide(why));
    Control().Hold();
  }
  bool EndRequested() const override {
    return Control().EndRequested() || (sessionEnd_ && sessionEnd_->EndAsked());
  }
  bool End() override {
    const bool sessionAsked = sessionEnd_ && sessionEnd_->Release();
    awake_.End();
    // Last: a handler waiting for the drive returns, and the system ends the process.
    const bool asked = Control().Release();
    return asked || sessionAsked;
  }

 private:
  win32::AwakeHold awake_{win32::SystemPowerFunctions()};
  // The session's end and the older systems' suspend refused meanwhile, as the window refuses
  // them.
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
  Control();
  ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  const std::unique_ptr<console::Terminal> terminal =
      console::StandardTerminal(textToStandardError);
  ConsoleGuards guards;
  return program(*terminal, guards);
}

}  // namespace ui
