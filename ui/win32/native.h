// The part every Win32 back end shares: the window it owns, registered with the widget set
// under its handle, and the properties common to all controls as one-line calls on that
// window. Native notifications reach a back end through the widget set's lookup of the
// window handle, never through a cast of data stored in the window.
#pragma once

#include <windows.h>

#include <string>

#include "ui/component.h"
#include "ui/win32/appearance.h"
#include "ui/win32/text.h"
#include "ui/win32/win32_widget_set.h"

namespace ui::win32 {

class NativeControl {
 public:
  NativeControl(Win32WidgetSet& ws, TControl& control, HWND window);
  virtual ~NativeControl();
  NativeControl(const NativeControl&) = delete;
  NativeControl& operator=(const NativeControl&) = delete;

  HWND Handle() const { return window_; }
  TControl& Control() const { return control_; }
  Win32WidgetSet& Widgets() const { return ws_; }

  // A notification (the code of a WM_COMMAND) from this control's own window.
  virtual void OnCommand(WORD /*code*/) {}
  // Draws an item of this owner-drawn control; the parent passes WM_DRAWITEM on.
  virtual void OnDrawItem(const DRAWITEMSTRUCT& /*item*/) {}
  // Messages to a window of one of our own classes (forms, panels, subclassed controls):
  // true when handled, with the result.
  virtual bool OnMessage(UINT /*message*/, WPARAM, LPARAM, LRESULT& /*result*/) { return false; }
  // Whether Tab and a click can give this kind of control the keyboard focus.
  virtual bool TakesFocus() const { return false; }
  // A form keeps the control that had the focus when it was last active.
  virtual void RememberFocus(HWND /*control*/) {}
  // A message to a subclassed control: OnMessage, or else the platform's own procedure.
  LRESULT Subclassed(UINT message, WPARAM wp, LPARAM lp);

  // The colour a parent paints this control with (WM_CTLCOLOR...): a brush, and the text
  // and background colours set on the device context; null for the platform's own colours.
  HBRUSH ColorFor(HDC dc) const;
  SystemColor OwnColor() const { return color_; }

 protected:
  void RecordColor(SystemColor color) { color_ = color; }
  // Gives the keyboard focus to this control now if its window is on screen, and in any case
  // when its form is next activated.
  void Focus();
  // Swaps in a new window for the same control (a style that exists only at creation).
  void ReplaceWindow(HWND window);
  // Routes the window's messages through OnMessage first.
  void Subclass();
  // The platform's own procedure of a subclassed control.
  LRESULT CallOriginal(UINT message, WPARAM wp, LPARAM lp) const;

 private:
  Win32WidgetSet& ws_;
  TControl& control_;
  HWND window_;
  WNDPROC original_ = nullptr;
  SystemColor color_ = SystemColor::kDefault;
};

// The common properties as one-line calls on the window.
template <class Base>
class Backend : public Base, public NativeControl {
 public:
  using NativeControl::NativeControl;

  void SetBounds(const Rect& r) override {
    ::SetWindowPos(Handle(), nullptr, r.left, r.top, r.width, r.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetText(const std::string& text) override { ::SetWindowTextW(Handle(), Wide(text).c_str()); }
  void SetEnabled(bool on) override { ::EnableWindow(Handle(), on ? TRUE : FALSE); }
  void SetVisible(bool on) override { ::ShowWindow(Handle(), on ? SW_SHOWNA : SW_HIDE); }
  void SetFont(const Font& font) override {
    ::SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Widgets().FontFor(font)), TRUE);
  }
  void SetColor(SystemColor color) override {
    RecordColor(color);
    ::InvalidateRect(Handle(), nullptr, TRUE);
  }
  // The tab chain is read from the components when Tab is pressed; the style bit is kept for
  // the platform's own dialog navigation.
  void SetTabStop(bool on) override { SetStyleBit(WS_TABSTOP, on); }
  void SetFocus() override { Focus(); }
  void BringToFront() override {
    ::SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

 protected:
  void SetStyleBit(LONG_PTR bit, bool on) {
    const LONG_PTR style = ::GetWindowLongPtrW(Handle(), GWL_STYLE);
    ::SetWindowLongPtrW(Handle(), GWL_STYLE, on ? (style | bit) : (style & ~bit));
  }
};

// Creates a control's window inside its parent control's window, stacked above the siblings
// created before it. Raises ui::Exception when the parent has no window.
HWND CreateChildWindow(Win32WidgetSet& ws, const TControl& control, const wchar_t* className,
                       DWORD style, DWORD exStyle = 0);

}  // namespace ui::win32
