/*
 * Looks up the system's shutdown-block-reason functions and holds off the session's end for
 * Win32WidgetSet. BeginCriticalWork sets the hold, starts the awake hold and, where the functions
 * exist, gives the reason for the main window or else the application window. OnSystemQuery
 * refuses the system's queries while the hold lasts and records a refused end. EndCriticalWork
 * undoes all of this.
 */
#include "ui/win32/session_end.h"

#include <utility>

#include "ui/win32/system_function.h"
#include "ui/win32/text.h"
#include "ui/win32/win32_widget_set.h"

namespace ui::win32 {

ShutdownBlockReason SystemShutdownBlockReason() {
  ShutdownBlockReason functions{
      SystemFunction<ShutdownBlockReason::CreateFn>(L"user32.dll", "ShutdownBlockReasonCreate"),
      SystemFunction<ShutdownBlockReason::DestroyFn>(L"user32.dll", "ShutdownBlockReasonDestroy")};
  // EndCriticalWork calls destroy whenever create succeeded, so the pair is kept only when both
  // functions were found.
  if (functions.create == nullptr || functions.destroy == nullptr)
    return {};
  return functions;
}

// The reason goes with the main window, which the system lists; before there is one, with the
// application window.
void Win32WidgetSet::BeginCriticalWork(const std::string& /*who*/, const std::string& why) {
  critical_ = true;
  endRefused_ = false;
  awake_.Begin(Wide(why));
  if (blockReason_.create == nullptr)
    return;
  const HWND window = mainWindow_ != nullptr ? mainWindow_ : EnsureAppWindow();
  // reasonWindow_ is set only on success, so only a reason that exists is destroyed later.
  if (blockReason_.create(window, Wide(why).c_str()) != FALSE)
    reasonWindow_ = window;
}

bool Win32WidgetSet::EndCriticalWork() {
  if (reasonWindow_ != nullptr)
    blockReason_.destroy(reasonWindow_);
  reasonWindow_ = nullptr;
  awake_.End();
  critical_ = false;
  // The flag is cleared as it is read, so a refused end is reported once per hold.
  return std::exchange(endRefused_, false);
}

std::optional<LRESULT> RefusalWhileHeld(UINT message, WPARAM wp) {
  if (message == WM_QUERYENDSESSION)
    return FALSE;
  if (message == WM_POWERBROADCAST && wp == PBT_APMQUERYSUSPEND)
    return BROADCAST_QUERY_DENY;
  return std::nullopt;
}

bool Win32WidgetSet::OnSystemQuery(UINT message, WPARAM wp, LRESULT& result) {
  if (!critical_)
    return false;
  const std::optional<LRESULT> refusal = RefusalWhileHeld(message, wp);
  if (!refusal)
    return false;
  if (message == WM_QUERYENDSESSION)
    endRefused_ = true;
  result = *refusal;
  return true;
}

}  // namespace ui::win32
