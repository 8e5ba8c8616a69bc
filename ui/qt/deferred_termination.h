// The signals that end the program, held off while critical work runs (os/signal_hold.h), with
// the Qt event loop watching for them: a signal that comes wakes the loop, which only notes it;
// the request is answered when the hold is released. Outside a hold the signals keep the
// disposition the program started with: by default they end the process at once, as they
// always have. Nothing is written to a drive then, and a program that quit only when control
// came back to its main loop would stay up behind an open message box after the session had
// asked it to go.
#pragma once

#include <memory>

#include "os/signal_hold.h"

class QSocketNotifier;

namespace ui::qt {

class DeferredTermination {
 public:
  DeferredTermination();
  ~DeferredTermination();
  DeferredTermination(const DeferredTermination&) = delete;
  DeferredTermination& operator=(const DeferredTermination&) = delete;

  void Hold();
  // Gives each signal its disposition back; true when one of them came meanwhile.
  bool Release();
  bool Held() const { return hold_.Held(); }

 private:
  os::SignalHold hold_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ui::qt
