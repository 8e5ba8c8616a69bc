// Timers as QTimers: a tick is a timer event, so it arrives only while events are processed,
// and ticks missed while nothing was processed come as one.
#include <QTimer>

#include <chrono>
#include <climits>
#include <cstdint>

#include "ui/qt/qt_widget_set.h"
#include "ui/timer.h"

namespace ui::qt {

namespace {

class Timer final : public WsTimer {
 public:
  Timer(QtWidgetSet& ws, TTimer& owner) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_,
                     [&ws, &owner] { ws.Deliver([&owner] { owner.Fire(); }); });
  }

  // Starting restarts the period; the component asks for it only when a stopped timer starts
  // or its interval changes.
  void SetTimer(bool enabled, std::uint32_t intervalMs) override {
    if (enabled && intervalMs > 0) {
      timer_.start(std::chrono::milliseconds(intervalMs < INT_MAX ? intervalMs : INT_MAX));
    } else {
      timer_.stop();
    }
  }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<WsTimer> QtWidgetSet::CreateTimer(TTimer& timer) {
  return std::make_unique<Timer>(*this, timer);
}

}  // namespace ui::qt
