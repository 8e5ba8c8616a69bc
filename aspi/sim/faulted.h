// One command on a device under the fault rule that fired for it, if any: what the in-process
// manager and the kernel-served drive both do, so that a fault means the same on either.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "aspi/sim/device.h"
#include "aspi/sim/fault.h"
#include "aspi/sim/types.h"

namespace aspi::sim {

struct FaultedOutcome {
  Outcome outcome;
  bool injected = false;  // the fault decided the outcome
};

// A never-completing rule is the caller's to hold; it is not passed here.
FaultedOutcome ExecuteUnderFault(Device& device, std::span<const std::uint8_t> cdb,
                                 Direction direction, std::span<std::uint8_t> data,
                                 const std::optional<Fault>& fault);

}  // namespace aspi::sim
