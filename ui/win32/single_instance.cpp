// One running program per title: a second start finds the first by the class and the title of
// its application window, brings it forward and ends having created nothing.
#include "ui/win32/text.h"
#include "ui/win32/win32_widget_set.h"
#include "ui/win32/window_procs.h"

namespace ui::win32 {

// Only a top-level window of our application class counts, hidden or not; its title is compared
// without regard to case. A title alone would also match any other window that carries it, such
// as a file manager's window on a folder of that name, where people unpack the program. The
// last active pop-up of the application window is the main window or a message box that the
// running program shows.
bool Win32WidgetSet::BringRunningInstanceForward(const std::string& title) {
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
