// The session's end held off for a program without a window of its own (the console run): a
// hidden top-level window, on a thread of its own that answers the system's messages, refuses
// the session's end and, before Vista, the system's suspend while held, as the program's main
// window does (RefusalWhileHeld), and gives the system the reason where it can show one. The
// console's own thread never waits for messages, so the window cannot live on it.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "ui/win32/session_end.h"

namespace ui::win32 {

class SessionEndWindow {
 public:
  explicit SessionEndWindow(ShutdownBlockReason reason = SystemShutdownBlockReason());
  ~SessionEndWindow();
  SessionEndWindow(const SessionEndWindow&) = delete;
  SessionEndWindow& operator=(const SessionEndWindow&) = delete;

  // From here to Release the session's end is refused, for this reason.
  void Hold(const std::wstring& why);
  // True when the session asked to end meanwhile.
  bool Release();
  // Whether the session has asked to end since Hold; the hold goes on.
  bool EndAsked() const { return holding_.load() && endAsked_.load(); }
  // The hidden window; null when it could not be made (the end is then not held off).
  HWND Window() const { return window_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  void Run();

  ShutdownBlockReason reason_;
  std::wstring why_;
  std::atomic<bool> holding_{false};
  std::atomic<bool> endAsked_{false};
  HANDLE ready_ = nullptr;
  HWND window_ = nullptr;
  std::thread thread_;
};

}  // namespace ui::win32
