/*
 * Registers this program's own window classes and routes the messages of its windows to the widget
 * set that made them. A window is tied to its Win32WidgetSet by the pointer stored in its
 * GWLP_USERDATA slot. OwnClassProc stores that pointer on WM_NCCREATE from the creation parameter.
 * It then offers each message to the widget set, then to the window's NativeControl, then to the
 * application window's handler. SubclassedControlProc does the same lookup for replaced control
 * procedures and hands every message to the control.
 */
#include "ui/win32/window_procs.h"

#include <array>

#include "ui/win32/native.h"
#include "ui/win32/win32_widget_set.h"

namespace ui::win32 {

void RegisterWindowClasses(HINSTANCE instance) {
  struct ClassRow {
    const wchar_t* name;
    UINT style;
    bool icon;
  };
  // Forms and panels paint their own background in their colour.
  constexpr std::array<ClassRow, 3> kClasses{{
      {kApplicationClass, 0, true},
      {kFormClass, 0, true},
      {kPanelClass, CS_HREDRAW | CS_VREDRAW, false},
  }};
  for (const ClassRow& row : kClasses) {
    WNDCLASSEXW cls{};
    // A class this instance already registered is left as it is, so calling this again registers
    // nothing twice.
    if (::GetClassInfoExW(instance, row.name, &cls) != 0)
      continue;
    cls.cbSize = sizeof(cls);
    cls.style = row.style;
    cls.lpfnWndProc = &OwnClassProc;
    cls.hInstance = instance;
    // Only the application and form classes get the stock icon; panels carry none.
    cls.hIcon = row.icon ? ::LoadIconW(nullptr, IDI_APPLICATION) : nullptr;
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = row.name;
    ::RegisterClassExW(&cls);
  }
}

void MarkOurs(HWND window, Win32WidgetSet& ws) {
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&ws));
}

Win32WidgetSet* WidgetSetOf(HWND window) {
  return reinterpret_cast<Win32WidgetSet*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK OwnClassProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  // WM_NCCREATE arrives before CreateWindowExW returns, so later creation messages already find
  // the widget set; earlier ones see zero user data and fall to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
    if (create->lpCreateParams != nullptr)
      MarkOurs(window, *static_cast<Win32WidgetSet*>(create->lpCreateParams));
  }
  if (Win32WidgetSet* ws = WidgetSetOf(window); ws != nullptr) {
    LRESULT result = 0;
    // The first handler that reports the message as handled supplies the result; each later
    // handler is not asked.
    if (ws->OnSystemQuery(message, wp, result))
      return result;
    if (NativeControl* control = ws->Find(window);
        control != nullptr && control->OnMessage(message, wp, lp, result)) {
      return result;
    }
    if (window == ws->AppWindow() && ws->OnAppWindowMessage(message, wp, lp, result))
      return result;
  }
  return ::DefWindowProcW(window, message, wp, lp);
}

LRESULT CALLBACK SubclassedControlProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  Win32WidgetSet* ws = WidgetSetOf(window);
  NativeControl* control = ws != nullptr ? ws->Find(window) : nullptr;
  // An unmarked window, or one the widget set no longer finds, goes to DefWindowProcW.
  if (control == nullptr)
    return ::DefWindowProcW(window, message, wp, lp);
  return control->Subclassed(message, wp, lp);
}

}  // namespace ui::win32
