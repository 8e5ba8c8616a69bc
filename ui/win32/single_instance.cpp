// One running program per title in a session: the first takes a named mutex before anything
// else, and a second start that finds it taken ends having created nothing, even when the
// first has no window yet (two quick starts). The window search only brings the running one
// forward.
#include <algorithm>

#include "ui/win32/text.h"
#include "ui/win32/win32_widget_set.h"
#include "ui/win32/window_procs.h"

namespace ui::win32 {

// A second start brings the first forward where it has a window by now.
bool Win32WidgetSet::BringRunningInstanceForward(const std::string& title) {
  if (instanceGuard_ == nullptr && TakeInstanceGuard(title) == GuardTaken::kByAnother) {
    BringForward(title);
    return true;
  }
  return BringForward(title);
}

// The session's namespace; a backslash is the one character a name there may not hold.
Win32WidgetSet::GuardTaken Win32WidgetSet::TakeInstanceGuard(const std::string& title) {
  std::wstring name = L"Local\\" + Wide(title);
  std::replace(name.begin() + 6, name.end(), L'\\', L'_');
  const HANDLE guard = ::CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = ::GetLastError();
  if (guard == nullptr) {
    // One that a program of other rights made (an elevated one) may be refused to us.
    return error == ERROR_ACCESS_DENIED ? GuardTaken::kByAnother : GuardTaken::kNot;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(guard);
    return GuardTaken::kByAnother;
  }
  instanceGuard_ = guard;
  return GuardTaken::kByUs;
}

// Only a top-level window of our application class counts, hidden or not; its title is compared
// without regard to case. A title alone would also match any other window that carries it, such
// as a file manager's window on a folder of that name, where people unpack the program. The
// last active pop-up of the application window is the main window or a message box that the
// running program shows.
bool Win32WidgetSet::BringForward(const std::string& title) {
  const HWND running = ::FindWindowW(kApplicationClass, Wide(title).c_str());
  if (running == nullptr || running == appWindow_)
    return false;
  const HWND popup = ::GetLastActivePopup(running);
  if (::IsIconic(running))
    ::ShowWindow(running, SW_RESTORE);
  ::SetForegroundWindow(popup);
  return true;
}

// The application window carries the title from the moment it is set.
void Win32WidgetSet::RegisterInstance(const std::string& title) {
  if (title != title_ || appWindow_ == nullptr)
    SetTitle(title);
}

}  // namespace ui::win32
