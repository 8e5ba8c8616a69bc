// A form as a top-level window owned by the application window: client size, border,
// title-bar icons, stacking and place; its children's notifications and colours.
#include <array>
#include <utility>

#include "ui/forms.h"
#include "ui/win32/native.h"
#include "ui/win32/tab_order.h"
#include "ui/win32/window_procs.h"

namespace ui::win32 {

namespace {

struct FrameRow {
  BorderStyle border;
  DWORD style;
  DWORD exStyle;
};

// The frame of each border style; a single border has a caption and cannot be resized.
constexpr std::array<FrameRow, 4> kFrames{{
    {BorderStyle::kSizeable, WS_CAPTION | WS_THICKFRAME, 0},
    {BorderStyle::kSingle, WS_CAPTION, 0},
    {BorderStyle::kDialog, WS_CAPTION | WS_DLGFRAME, WS_EX_DLGMODALFRAME},
    {BorderStyle::kNone, WS_POPUP, 0},
}};

// Without the system menu the title bar shows neither the close box nor the other icons.
constexpr std::array<std::pair<BorderIcon, DWORD>, 3> kIcons{{
    {BorderIcon::kSystemMenu, WS_SYSMENU},
    {BorderIcon::kMinimize, WS_MINIMIZEBOX},
    {BorderIcon::kMaximize, WS_MAXIMIZEBOX},
}};

constexpr DWORD kFrameBits = WS_CAPTION | WS_THICKFRAME | WS_DLGFRAME | WS_POPUP | WS_SYSMENU |
                             WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD kFrameExBits = WS_EX_DLGMODALFRAME;

HWND CreateFormWindow(Win32WidgetSet& ws) {
  return ::CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPED | WS_CLIPCHILDREN, CW_USEDEFAULT,
                           CW_USEDEFAULT, 0, 0, ws.EnsureAppWindow(), nullptr, ws.Instance(), &ws);
}

class Form final : public Backend<WsForm> {
 public:
  Form(Win32WidgetSet& ws, TForm& form)
      : Backend(ws, form, CreateFormWindow(ws)), form_(form), main_(ws.MainWindow() == nullptr) {
    if (main_)
      ws.SetMainWindow(Handle());
  }
  ~Form() override {
    if (Widgets().MainWindow() == Handle())
      Widgets().SetMainWindow(nullptr);
  }

  // A form's bounds place the window; its size comes from the client size once one is set.
  void SetBounds(const Rect& r) override {
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (HasClientSize())
      flags |= SWP_NOSIZE;
    ::SetWindowPos(Handle(), nullptr, r.left, r.top, r.width, r.height, flags);
  }
  void SetVisible(bool on) override {
    if (!on) {
      ::ShowWindow(Handle(), SW_HIDE);
      return;
    }
    if (centred_ && !placed_)
      Centre();
    placed_ = true;
    // The application window stands for the program in the task bar once its main window is
    // on screen.
    if (main_ && !::IsWindowVisible(Widgets().AppWindow()))
      ::ShowWindow(Widgets().AppWindow(), SW_SHOWNOACTIVATE);
    ::ShowWindow(Handle(), SW_SHOW);
  }
  void SetFocus() override {
    if (::IsWindowVisible(Handle()))
      ::SetForegroundWindow(Handle());
  }
  void SetColor(SystemColor color) override {
    RecordColor(color);
    ::InvalidateRect(Handle(), nullptr, TRUE);
  }

  void SetClientSize(int width, int height) override {
    clientWidth_ = width;
    clientHeight_ = height;
    ApplyFrame();
  }
  void SetBorderStyle(BorderStyle style) override {
    border_ = style;
    ApplyFrame();
  }
  void SetBorderIcons(BorderIcons icons) override {
    icons_ = icons;
    ApplyFrame();
  }
  void SetFormStyle(FormStyle style) override {
    ::SetWindowPos(Handle(), style == FormStyle::kStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0,
                   0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // Centring happens when the window is first shown.
  void SetPosition(FormPosition position) override {
    centred_ = position == FormPosition::kScreenCenter;
  }

  void RememberFocus(HWND control) override { focus_ = control; }

  bool OnMessage(UINT message, WPARAM wp, LPARAM lp, LRESULT& result) override {
    switch (message) {
      case WM_CLOSE:
        // Without the system menu there is no close box, and a close from the keyboard is
        // turned down as well: the program takes the menu away exactly while nothing may end
        // it. Otherwise the form decides; the window stays until its back end goes.
        if (icons_.Contains(BorderIcon::kSystemMenu))
          Widgets().Deliver([this] { form_.UserClose(); });
        result = 0;
        return true;
      case WM_SYSCOMMAND:
        // The main window minimises the application window, which takes its owned windows
        // off the screen with it and is what a second start finds and restores.
        if (main_ && (wp & 0xFFF0) == SC_MINIMIZE) {
          ::ShowWindow(Widgets().AppWindow(), SW_MINIMIZE);
          result = 0;
          return true;
        }
        return false;
      case WM_COMMAND:
        if (lp != 0) {
          if (NativeControl* child = Widgets().Find(reinterpret_cast<HWND>(lp)))
            child->OnCommand(HIWORD(wp));
        }
        result = 0;
        return true;
      case WM_DRAWITEM: {
        // The control sets its item heights itself once its window exists; WM_MEASUREITEM,
        // sent while it is being created, keeps the platform's answer.
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        NativeControl* child = Widgets().Find(item->hwndItem);
        if (child == nullptr)
          return false;
        child->OnDrawItem(*item);
        result = TRUE;
        return true;
      }
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
        if (NativeControl* child = Widgets().Find(reinterpret_cast<HWND>(lp))) {
          if (HBRUSH brush = child->ColorFor(reinterpret_cast<HDC>(wp)); brush != nullptr) {
            result = reinterpret_cast<LRESULT>(brush);
            return true;
          }
        }
        return false;
      case WM_ERASEBKGND: {
        RECT client;
        ::GetClientRect(Handle(), &client);
        const std::optional<int> index = ColorIndex(OwnColor());
        ::FillRect(reinterpret_cast<HDC>(wp), &client,
                   ::GetSysColorBrush(index.value_or(COLOR_BTNFACE)));
        result = 1;
        return true;
      }
      case WM_ACTIVATE:
        return OnActivate(LOWORD(wp) != WA_INACTIVE && HIWORD(wp) == 0, result);
      default:
        return false;
    }
  }

 private:
  bool HasClientSize() const { return clientWidth_ > 0 && clientHeight_ > 0; }

  // The keyboard focus goes back to the control that had it, or to the first control of the
  // tab chain.
  bool OnActivate(bool active, LRESULT& result) {
    if (!active) {
      if (const HWND focus = ::GetFocus(); focus != nullptr && ::IsChild(Handle(), focus))
        focus_ = focus;
      return false;
    }
    HWND target = focus_;
    if (target == nullptr || !::IsChild(Handle(), target) || !::IsWindowVisible(target) ||
        !::IsWindowEnabled(target)) {
      target = FirstInTabChain(Widgets(), form_);
    }
    if (target == nullptr)
      return false;
    ::SetFocus(target);
    result = 0;
    return true;
  }

  void ApplyFrame() {
    DWORD style = 0;
    DWORD exStyle = 0;
    for (const FrameRow& row : kFrames) {
      if (row.border == border_) {
        style = row.style;
        exStyle = row.exStyle;
      }
    }
    for (const auto& [icon, bit] : kIcons) {
      if (icons_.Contains(icon))
        style |= bit;
    }
    style |= static_cast<DWORD>(::GetWindowLongPtrW(Handle(), GWL_STYLE)) & ~kFrameBits;
    exStyle |= static_cast<DWORD>(::GetWindowLongPtrW(Handle(), GWL_EXSTYLE)) & ~kFrameExBits;
    ::SetWindowLongPtrW(Handle(), GWL_STYLE, static_cast<LONG_PTR>(style));
    ::SetWindowLongPtrW(Handle(), GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));

    UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
    RECT frame{0, 0, clientWidth_, clientHeight_};
    if (HasClientSize()) {
      ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    } else {
      flags |= SWP_NOSIZE;
    }
    ::SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   flags);
  }

  void Centre() {
    RECT frame;
    ::GetWindowRect(Handle(), &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(Handle(), nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  TForm& form_;
  const bool main_;
  HWND focus_ = nullptr;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  BorderStyle border_ = BorderStyle::kSizeable;
  BorderIcons icons_{BorderIcon::kSystemMenu, BorderIcon::kMinimize, BorderIcon::kMaximize};
  bool centred_ = false;
  bool placed_ = false;
};

}  // namespace

std::unique_ptr<WsForm> Win32WidgetSet::CreateForm(TForm& form) {
  return std::make_unique<Form>(*this, form);
}

}  // namespace ui::win32
