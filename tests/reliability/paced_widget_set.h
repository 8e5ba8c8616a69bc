// The headless widget set for runs against a manager that completes requests on its own
// thread: each pass of the program's busy wait gives the processor away (or sleeps for a
// given time) before the virtual clock counts its millisecond, so that the manager's worker
// gets to finish the request and a request that is really lost is still given up.
#pragma once

#include <chrono>
#include <thread>

#include "tests/support/forwarding_widget_set.h"
#include "ui/headless/headless.h"

namespace reliability {

class PacedWidgetSet final : public test_support::ForwardingWidgetSet {
 public:
  // No pause: each pass of a busy wait only yields the processor.
  explicit PacedWidgetSet(ui::headless::HeadlessWidgetSet& inner,
                          std::chrono::microseconds pause = std::chrono::microseconds(0))
      : ForwardingWidgetSet(inner), pause_(pause) {}

  void SpinPause() override {
    ForwardingWidgetSet::SpinPause();
    if (pause_.count() == 0)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(pause_);
  }

 private:
  std::chrono::microseconds pause_;
};

}  // namespace reliability
