// Holding off the end of the Windows session while critical work runs. Before the session
// ends, the system asks every top-level window (WM_QUERYENDSESSION); one of ours answers no
// meanwhile. Since Vista the system also shows, beside a program that holds the end off, a
// reason that the program gave for one of its windows. Windows XP has neither function of
// that reason, so both are looked up at run time and the executable imports neither.
#pragma once

#include <windows.h>

#include <optional>

namespace ui::win32 {

struct ShutdownBlockReason {
  using CreateFn = BOOL(WINAPI*)(HWND window, LPCWSTR reason);
  using DestroyFn = BOOL(WINAPI*)(HWND window);
  // Null where the system has none.
  CreateFn create = nullptr;
  DestroyFn destroy = nullptr;
};

// The system's own two functions, or none.
ShutdownBlockReason SystemShutdownBlockReason();

// What a window of ours answers while critical work runs, when the system asks whether the
// session may end (WM_QUERYENDSESSION) or, on the systems before Vista, whether it may suspend
// (PBT_APMQUERYSUSPEND): no to both. None for every other message, which the window answers
// as it would anyway.
std::optional<LRESULT> RefusalWhileHeld(UINT message, WPARAM wp);

}  // namespace ui::win32
