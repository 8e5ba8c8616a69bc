// The signals that end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT), held off while a drive is
// written: a signal that comes then neither ends the process nor is lost. Its handler only
// notes it, in a flag and by one byte into a pipe that an event loop may watch (when one could
// be made) and, where the hold has one, a notice on standard error; the holder asks whether one
// came while it works and is told again when it lets go. Outside a hold the signals keep the
// disposition the program started with, so by default they end the process at once. A signal the
// program was started with ignored (nohup) stays ignored throughout. POSIX systems only.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>

namespace os {

inline constexpr std::size_t kHeldSignalCount = 4;

// What the handler does with a signal it caught during a hold. Async-signal-safe. Tests call it
// to play a handler that runs late, on another thread, just as a hold is released.
void NoteHeldSignal(int signal);

class SignalHold {
 public:
  // `notice`, when not null, is written to standard error for each signal held off; it must
  // stay valid as long as the hold (a string literal).
  explicit SignalHold(const char* notice = nullptr);
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  // Catches each of the signals that is not ignored. A handler that wrote its note after the
  // last release had looked (it ran on another thread just then) noted a signal of that hold
  // that was never answered: it counts as a request of this one.
  void Hold();
  // Gives each signal its disposition back; true when one of them came meanwhile.
  bool Release();
  bool Held() const { return held_; }
  // Whether one of the signals came since Hold.
  bool Requested() const;

  // Readable when a signal has come during the hold, for an event loop to watch; -1 outside a
  // hold, and when no pipe could be made.
  int WakeDescriptor() const;
  // Takes what the handlers noted so far; an event loop calls it when WakeDescriptor is
  // readable, so that the descriptor does not stay readable.
  void Drain() const;

 private:
  struct Caught {
    int signal = 0;
    bool caught = false;
    struct sigaction previous {};
  };
  const char* notice_;
  std::array<Caught, kHeldSignalCount> signals_{};
  bool held_ = false;
  mutable bool requested_ = false;
};

}  // namespace os
