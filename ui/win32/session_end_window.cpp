/*
 * Keeps a hidden top-level window on a thread of its own to answer the session-end and suspend
 * queries. The constructor starts that thread and blocks on a manual-reset event until Run has
 * made the window or failed. Hold and Release run on the caller's thread. They flip atomics that
 * the window procedure reads, and they send kSetReason so that the reason is set or cleared on the
 * window's thread. The destructor releases the hold, closes the window and joins the thread when
 * its loop ends.
 */
#include "ui/win32/session_end_window.h"

#include <optional>

namespace ui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"BrisoltSessionEnd";
// Asks the window's own thread to set (wParam 1) or clear (0) the reason: the system takes it
// only from the thread that made the window.
constexpr UINT kSetReason = WM_APP + 1;

}  // namespace

SessionEndWindow::SessionEndWindow(ShutdownBlockReason reason)
    : reason_(reason), ready_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  // This is started in the body, after every member is initialised, because Run reaches them
  // through this.
  thread_ = std::thread([this] { Run(); });
  ::WaitForSingleObject(ready_, INFINITE);
}

SessionEndWindow::~SessionEndWindow() {
  Release();
  if (window_ != nullptr)
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
  if (thread_.joinable())
    thread_.join();
  ::CloseHandle(ready_);
}

void SessionEndWindow::Hold(const std::wstring& why) {
  why_ = why;
  // endAsked_ is cleared before holding_ is set, so a query refused right after the hold begins is
  // not wiped out.
  endAsked_.store(false);
  holding_.store(true);
  if (window_ != nullptr)
    ::SendMessageW(window_, kSetReason, 1, 0);
}

bool SessionEndWindow::Release() {
  // A second Release, or one with no Hold before it, returns false at once.
  if (!holding_.exchange(false))
    return false;
  if (window_ != nullptr)
    ::SendMessageW(window_, kSetReason, 0, 0);
  return endAsked_.exchange(false);
}

LRESULT CALLBACK SessionEndWindow::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<SessionEndWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      ::SetWindowLongPtrW(
          window, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
      break;
    case WM_QUERYENDSESSION:
    case WM_POWERBROADCAST:
      if (self == nullptr || !self->holding_.load())
        break;
      if (const std::optional<LRESULT> refusal = RefusalWhileHeld(message, w)) {
        if (message == WM_QUERYENDSESSION)
          self->endAsked_.store(true);
        return *refusal;
      }
      break;
    case kSetReason:
      if (self != nullptr && w != 0 && self->reason_.create != nullptr)
        self->reason_.create(window, self->why_.c_str());
      if (self != nullptr && w == 0 && self->reason_.destroy != nullptr)
        self->reason_.destroy(window);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, w, l);
}

void SessionEndWindow::Run() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &Procedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  ::RegisterClassW(&windowClass);
  // Top-level, never shown: the system asks every top-level window before the session ends.
  window_ = ::CreateWindowExW(0, kClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                              windowClass.hInstance, this);
  ::SetEvent(ready_);
  // The event was set even on failure, so the constructor never waits forever. With no window
  // there is no loop, and the thread ends.
  if (window_ == nullptr)
    return;
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace ui::win32
