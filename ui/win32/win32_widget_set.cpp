// The application services on Win32: the application window, message processing, the main
// loop, the clock, fonts and the keeping of exceptions away from the platform's dispatch.
#include "ui/win32/win32_widget_set.h"

#include "ui/application.h"
#include "ui/forms.h"
#include "ui/win32/common_controls.h"
#include "ui/win32/native.h"
#include "ui/win32/tab_order.h"
#include "ui/win32/text.h"
#include "ui/win32/window_procs.h"

namespace ui::win32 {

Win32WidgetSet::Win32WidgetSet(HINSTANCE instance, ShutdownBlockReason blockReason,
                               PowerFunctions power)
    : instance_(instance), blockReason_(blockReason), awake_(power) {
  // Without them the progress bar cannot be made; that shows when the form is created.
  LoadSystemCommonControls();
  RegisterWindowClasses(instance_);
}

Win32WidgetSet::~Win32WidgetSet() {
  // Critical work still held (an exception on the way out) holds nothing past the program.
  if (critical_)
    EndCriticalWork();
  if (appWindow_ != nullptr)
    ::DestroyWindow(appWindow_);
  for (const auto& [font, handle] : fonts_)
    ::DeleteObject(handle);
  if (instanceGuard_ != nullptr)
    ::CloseHandle(instanceGuard_);
}

// Zero size, like the task bar's own entry for the program: the title is what counts.
HWND Win32WidgetSet::EnsureAppWindow() {
  if (appWindow_ == nullptr) {
    appWindow_ =
        ::CreateWindowExW(0, kApplicationClass, Wide(title_).c_str(),
                          WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                          ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2,
                          0, 0, nullptr, nullptr, instance_, this);
    if (appWindow_ == nullptr)
      throw Exception("Error creating the application window");
  }
  return appWindow_;
}

void Win32WidgetSet::SetTitle(const std::string& title) {
  title_ = title;
  ::SetWindowTextW(EnsureAppWindow(), Wide(title_).c_str());
}

bool Win32WidgetSet::OnAppWindowMessage(UINT message, WPARAM wp, LPARAM, LRESULT& result) {
  switch (message) {
    case WM_TIMER:
      FireTimer(static_cast<UINT_PTR>(wp));
      result = 0;
      return true;
    case WM_CLOSE:
      // Closing the program from the task bar closes its main window.
      if (mainWindow_ != nullptr)
        ::PostMessageW(mainWindow_, WM_CLOSE, 0, 0);
      result = 0;
      return true;
    case WM_SIZE:
      // Minimising the application window takes the main window off the screen with it;
      // restoring it (from the task bar, or by a second start) brings the main window back.
      if (wp == SIZE_MINIMIZED && mainWindow_ != nullptr && ::IsWindowVisible(mainWindow_)) {
        ::ShowWindow(mainWindow_, SW_HIDE);
        mainHiddenByMinimise_ = true;
      } else if (wp == SIZE_RESTORED && mainHiddenByMinimise_) {
        mainHiddenByMinimise_ = false;
        if (mainWindow_ != nullptr)
          ::ShowWindow(mainWindow_, SW_SHOW);
      }
      result = 0;
      return true;
    case WM_SETFOCUS:
      // The application window never keeps the focus: it goes on to the window the user
      // worked in last (the main window or an open message box).
      if (const HWND popup = ::GetLastActivePopup(appWindow_);
          popup != appWindow_ && ::IsWindowVisible(popup) && ::IsWindowEnabled(popup)) {
        ::SetFocus(popup);
      }
      result = 0;
      return true;
    default:
      return false;
  }
}

HWND Win32WidgetSet::Window(const TControl& control) const {
  for (const auto& [window, native] : controls_) {
    if (&native->Control() == &control)
      return window;
  }
  return nullptr;
}

void Win32WidgetSet::Register(NativeControl& control) {
  controls_[control.Handle()] = &control;
}

void Win32WidgetSet::Unregister(const NativeControl& control) {
  if (auto it = controls_.find(control.Handle()); it != controls_.end() && it->second == &control)
    controls_.erase(it);
}

NativeControl* Win32WidgetSet::Find(HWND window) const {
  const auto it = controls_.find(window);
  return it == controls_.end() ? nullptr : it->second;
}

HFONT Win32WidgetSet::FontFor(const Font& font) {
  for (const auto& [known, handle] : fonts_) {
    if (known == font)
      return handle;
  }
  const HFONT handle = MakeFont(font);
  if (handle == nullptr)
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  fonts_.emplace_back(font, handle);
  return handle;
}

// ---- message processing

// Tab and Shift+Tab move the focus along the form's tab chain; every other message goes to
// its window.
bool Win32WidgetSet::DispatchOne() {
  MSG msg;
  if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) == 0)
    return false;
  if (msg.message == WM_QUIT) {
    quitPosted_ = true;
    return true;
  }
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && ::GetKeyState(VK_CONTROL) >= 0 &&
      ::GetKeyState(VK_MENU) >= 0) {
    const HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
    if (NativeControl* form = Find(root); form != nullptr) {
      if (const auto* tform = dynamic_cast<const TForm*>(&form->Control())) {
        HWND from = msg.hwnd;
        while (from != nullptr && from != root && Find(from) == nullptr)
          from = ::GetParent(from);
        const bool backwards = ::GetKeyState(VK_SHIFT) < 0;
        if (const HWND next = NextInTabChain(*this, *tform, from, backwards); next != nullptr)
          ::SetFocus(next);
        return true;
      }
    }
  }
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
  return true;
}

void Win32WidgetSet::ProcessMessages() {
  while (DispatchOne())
    RethrowPending();
  RethrowPending();
}

// With nothing in the queue, the thread sleeps in the system until a message (a timer's
// included) is posted.
void Win32WidgetSet::WaitForMessages() {
  if (!DispatchOne())
    ::WaitMessage();
  ProcessMessages();
}

// Each turn handles one message, or waits for the next when none is there; the terminate
// request is looked at only between turns, when control is back here.
void Win32WidgetSet::RunMainLoop(Application& app) {
  while (!app.Terminated()) {
    if (!DispatchOne())
      ::WaitMessage();
    RethrowPending();
    if (quitPosted_)
      app.Terminate();
  }
}

std::uint64_t Win32WidgetSet::MonotonicMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
}

// ---- exceptions

namespace {
BOOL CALLBACK EndMessageBox(HWND window, LPARAM) {
  // The platform's dialog class, which every message box has.
  wchar_t className[16] = {};
  ::GetClassNameW(window, className, 16);
  if (std::wstring_view(className) == L"#32770")
    ::EndDialog(window, IDCANCEL);
  return TRUE;
}
}  // namespace

void Win32WidgetSet::KeepException(std::exception_ptr exception) {
  pending_ = std::move(exception);
  if (openBoxes_ > 0)
    ::EnumThreadWindows(::GetCurrentThreadId(), &EndMessageBox, 0);
}

void Win32WidgetSet::RethrowPending() {
  if (pending_)
    std::rethrow_exception(std::exchange(pending_, nullptr));
}

}  // namespace ui::win32
