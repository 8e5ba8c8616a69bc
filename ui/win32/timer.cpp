// Timers as SetTimer on the application window: a tick is a WM_TIMER message, so it arrives
// only while messages are processed, and ticks missed meanwhile come as one.
#include "ui/timer.h"
#include "ui/win32/win32_widget_set.h"

namespace ui::win32 {

namespace {

class Timer final : public WsTimer {
 public:
  Timer(Win32WidgetSet& ws, TTimer& owner) : ws_(ws), id_(ws.AddTimer(owner)) {}
  ~Timer() override { ws_.RemoveTimer(id_); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Setting a timer again restarts its period; the component asks for it only when a stopped
  // timer starts or its interval changes.
  void SetTimer(bool enabled, std::uint32_t intervalMs) override {
    if (enabled && intervalMs > 0) {
      ::SetTimer(ws_.EnsureAppWindow(), id_, intervalMs, nullptr);
    } else if (ws_.AppWindow() != nullptr) {
      ::KillTimer(ws_.AppWindow(), id_);
    }
  }

 private:
  Win32WidgetSet& ws_;
  const UINT_PTR id_;
};

}  // namespace

std::unique_ptr<WsTimer> Win32WidgetSet::CreateTimer(TTimer& timer) {
  return std::make_unique<Timer>(*this, timer);
}

UINT_PTR Win32WidgetSet::AddTimer(TTimer& owner) {
  const UINT_PTR id = nextTimerId_++;
  timers_[id] = &owner;
  return id;
}

void Win32WidgetSet::RemoveTimer(UINT_PTR id) {
  if (appWindow_ != nullptr)
    ::KillTimer(appWindow_, id);
  timers_.erase(id);
}

// A tick that was already queued when its timer went is dropped.
void Win32WidgetSet::FireTimer(UINT_PTR id) {
  if (auto it = timers_.find(id); it != timers_.end()) {
    TTimer* owner = it->second;
    Deliver([owner] { owner->Fire(); });
  }
}

}  // namespace ui::win32
