// A device on the simulated bus. Each device keeps all of its state in its own object; the
// manager calls it from one thread at a time.
#pragma once

#include <cstdint>

#include "aspi/sim/exchange.h"
#include "aspi/sim/types.h"

namespace aspi::sim {

class Device {
 public:
  virtual ~Device() = default;
  // Peripheral device type reported by the device-type scan.
  virtual std::uint8_t Type() const = 0;
  virtual Outcome Execute(const Exchange& exchange) = 0;
  // How long the command takes on the host's clock.
  virtual std::uint64_t LatencyMs(const Exchange& exchange) const = 0;
  // Bumped at every reset of the device, so that faults can count "after reset".
  virtual std::uint32_t Resets() const { return 0; }
};

}  // namespace aspi::sim
