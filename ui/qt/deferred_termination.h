// The signals that end the program (SIGTERM, SIGHUP, SIGINT, SIGQUIT), held off while
// critical work runs. A handler only writes the signal's number into a pipe that the event loop
// watches; the request is answered when the hold is released. Outside a hold the signals keep the
// disposition the program started with: by default they end the process at once, as they
// always have. Nothing is written to a drive then, and a program that quit only when control
// came back to its main loop would stay up behind an open message box after the session had
// asked it to go.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <memory>

class QSocketNotifier;

namespace ui::qt {

inline constexpr std::size_t kEndingSignalCount = 4;

// What the handler does with a signal it caught during a hold: one byte into the pipe that the
// hold drains. Async-signal-safe. Tests call it to play a handler that runs late.
void NoteEndingSignal(int signal);

class DeferredTermination {
 public:
  DeferredTermination();
  ~DeferredTermination();
  DeferredTermination(const DeferredTermination&) = delete;
  DeferredTermination& operator=(const DeferredTermination&) = delete;

  // Catches each of the signals, except one that the program was started with ignored
  // (nohup): that one stays ignored.
  void Hold();
  // Gives each signal its disposition back; true when one of them came meanwhile.
  bool Release();
  bool Held() const { return held_; }

 private:
  // Takes what the handlers wrote out of the pipe.
  void Drain();

  struct Caught {
    int signal = 0;
    bool caught = false;
    struct sigaction previous {};
  };
  std::array<Caught, kEndingSignalCount> signals_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool held_ = false;
  bool requested_ = false;
};

}  // namespace ui::qt
