// The host's clock as the simulator sees it. In deterministic runs the simulator moves it on by
// each command's latency; the loadable library runs on real time instead.
#pragma once

#include <cstdint>

namespace aspi::sim {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t NowMs() = 0;
  virtual void Advance(std::uint64_t ms) = 0;
};

}  // namespace aspi::sim
