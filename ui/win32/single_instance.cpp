// One running program per title: a second start finds the first by the title of its
// application window, brings it forward and ends having created nothing.
#include "ui/win32/text.h"
#include "ui/win32/win32_widget_set.h"

namespace ui::win32 {

// The window search compares titles without regard to case and finds any top-level window,
// hidden or not, of any class. The last active pop-up of the application window is the main
// window or a message box that the running program shows.
bool Win32WidgetSet::BringRunningInstanceForward(const std::string& title) {
  const HWND running = ::FindWindowW(nullptr, Wide(title).c_str());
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
