// Timers as the kernel's timer descriptors, watched by Qt's event loop: a tick is the
// descriptor turning readable, so it arrives only while events are processed, and ticks
// missed while nothing was processed come as one. Starting, stopping and restarting a timer
// re-arms its descriptor and nothing else; a Qt timer would be registered with the event
// dispatcher anew (an allocation) on every start, which WaitTicks does once per wait.
#include <sys/timerfd.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <system_error>

#include "ui/qt/qt_widget_set.h"
#include "ui/timer.h"

namespace ui::qt {

namespace {

int NewTimerDescriptor() {
  const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0)
    throw std::system_error(errno, std::generic_category(), "timerfd_create");
  return fd;
}

// Closes the descriptor after the notifier that watches it has gone (members go in reverse).
struct Descriptor {
  int fd = NewTimerDescriptor();
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::close(fd); }
};

class Timer final : public WsTimer {
 public:
  Timer(QtWidgetSet& ws, TTimer& owner) : notifier_(descriptor_.fd, QSocketNotifier::Read) {
    // Qt takes a weak reference to the notifier on each activation. The count behind it is
    // made by the first such reference and kept for the object's life: made here, it is not
    // made by the first tick, which may come in the middle of an upload.
    static_cast<void>(QPointer<QSocketNotifier>(&notifier_));
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this, &ws, &owner] {
      std::uint64_t expirations = 0;
      // Nothing to read: the timer was re-armed or stopped since it fell due.
      if (::read(descriptor_.fd, &expirations, sizeof expirations) != sizeof expirations)
        return;
      ws.Deliver([&owner] { owner.Fire(); });
    });
  }

  // Arming counts the period from now (re-arming also drops an expiry not yet read); the
  // component asks for it only when a stopped timer starts or its interval changes.
  void SetTimer(bool enabled, std::uint32_t intervalMs) override {
    itimerspec schedule{};
    if (enabled && intervalMs > 0) {
      schedule.it_interval.tv_sec = static_cast<std::time_t>(intervalMs / 1000);
      schedule.it_interval.tv_nsec = static_cast<long>(intervalMs % 1000) * 1'000'000L;
      schedule.it_value = schedule.it_interval;
    }
    if (::timerfd_settime(descriptor_.fd, 0, &schedule, nullptr) != 0)
      throw std::system_error(errno, std::generic_category(), "timerfd_settime");
  }

 private:
  Descriptor descriptor_;
  QSocketNotifier notifier_;
};

}  // namespace

std::unique_ptr<WsTimer> QtWidgetSet::CreateTimer(TTimer& timer) {
  return std::make_unique<Timer>(*this, timer);
}

}  // namespace ui::qt
