// The signals that end a console run (SIGINT from Ctrl-C, SIGTERM, SIGHUP, SIGQUIT), held off
// while a drive is written: each one that comes says on standard error that the drive cannot
// be stopped now, and the run ends after the drive. Outside a hold they keep the disposition
// the program started with. A signal the program was started with ignored (nohup) stays so.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>

namespace ui::console {

inline constexpr std::size_t kHeldSignalCount = 4;

class SignalHold {
 public:
  SignalHold() = default;
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  void Hold();
  // Gives each signal its disposition back; true when one of them came meanwhile.
  bool Release();
  bool Held() const { return held_; }
  // Whether one of the signals came since Hold.
  bool Requested() const;

 private:
  struct Caught {
    int signal = 0;
    bool caught = false;
    struct sigaction previous {};
  };
  std::array<Caught, kHeldSignalCount> signals_{};
  bool held_ = false;
};

}  // namespace ui::console
