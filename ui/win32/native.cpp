/*
 * Ties each Win32 back end to one window: the constructor rejects a null window, marks it and
 * registers the back end under its handle; the destructor undoes this before destroying the
 * window, and ReplaceWindow does both for a new window while keeping any subclassing. Subclassed
 * messages go to OnMessage first, then to the saved platform procedure.
 */
#include "ui/win32/native.h"

#include "ui/win32/window_procs.h"

namespace ui::win32 {

NativeControl::NativeControl(Win32WidgetSet& ws, TControl& control, HWND window)
    : ws_(ws), control_(control), window_(window) {
  if (window_ == nullptr)
    throw Exception("Error creating window for " + control.Name());
  MarkOurs(window_, ws_);
  ws_.Register(*this);
}

NativeControl::~NativeControl() {
  // The platform's procedure goes back first, so that no message of the window's last
  // moments reaches a back end that is going.
  if (original_ != nullptr)
    ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
  ws_.Unregister(*this);
  ::DestroyWindow(window_);
}

HBRUSH NativeControl::ColorFor(HDC dc) const {
  const std::optional<int> index = ColorIndex(color_);
  if (!index)
    return nullptr;
  ::SetBkColor(dc, ::GetSysColor(*index));
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  return ::GetSysColorBrush(*index);
}

void NativeControl::Focus() {
  const HWND root = ::GetAncestor(window_, GA_ROOT);
  // The form is the back end of the top-level ancestor; it keeps this control so that its next
  // WM_ACTIVATE can give the focus back. A control that is itself the root is skipped.
  if (NativeControl* form = ws_.Find(root); form != nullptr && form != this)
    form->RememberFocus(window_);
  if (::IsWindowVisible(window_))
    ::SetFocus(window_);
}

void NativeControl::ReplaceWindow(HWND window) {
  if (window == nullptr)
    throw Exception("Error creating window for " + control_.Name());
  // Whether to subclass again is read before original_ is cleared; the old procedure is put back
  // before the old window is destroyed, as in the destructor.
  const bool subclassed = original_ != nullptr;
  if (subclassed)
    ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
  ws_.Unregister(*this);
  ::DestroyWindow(window_);
  window_ = window;
  original_ = nullptr;
  MarkOurs(window_, ws_);
  ws_.Register(*this);
  if (subclassed)
    Subclass();
}

void NativeControl::Subclass() {
  // SetWindowLongPtrW returns the procedure it replaces; CallOriginal and the destructor both need
  // it.
  original_ = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
      window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedControlProc)));
}

LRESULT NativeControl::Subclassed(UINT message, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (OnMessage(message, wp, lp, result))
    return result;
  return CallOriginal(message, wp, lp);
}

LRESULT NativeControl::CallOriginal(UINT message, WPARAM wp, LPARAM lp) const {
  return ::CallWindowProcW(original_, window_, message, wp, lp);
}

HWND CreateChildWindow(Win32WidgetSet& ws, const TControl& control, const wchar_t* className,
                       DWORD style, DWORD exStyle) {
  // No parent, or a parent without a registered window, both end in the exception below.
  const HWND parent = control.Parent() != nullptr ? ws.Window(*control.Parent()) : nullptr;
  if (parent == nullptr)
    throw Exception("Control '" + control.Name() + "' has no parent window");
  const HWND window = ::CreateWindowExW(exStyle, className, L"", WS_CHILD | WS_CLIPSIBLINGS | style,
                                        0, 0, 0, 0, parent, nullptr, ws.Instance(), &ws);
  // A new child goes below its siblings; the framework stacks later controls above earlier
  // ones.
  if (window != nullptr)
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return window;
}

}  // namespace ui::win32
