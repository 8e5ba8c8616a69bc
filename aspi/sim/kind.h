// Names a command block by what it asks for.
#pragma once

#include <cstdint>
#include <span>

#include "aspi/sim/types.h"
#include "scsi/opcodes.h"

namespace aspi::sim {

// The operation codes by the names the simulator's tests know them by.
inline constexpr std::uint8_t kOpTestUnitReady = scsi::kTestUnitReady;
inline constexpr std::uint8_t kOpInquiry = scsi::kInquiry;
inline constexpr std::uint8_t kOpStartStopUnit = scsi::kStartStopUnit;
inline constexpr std::uint8_t kOpPreventAllow = scsi::kPreventAllowMediumRemoval;
inline constexpr std::uint8_t kOpVendor = scsi::kVendor;

CommandKind KindOf(std::span<const std::uint8_t> cdb);
const char* KindName(CommandKind kind);

}  // namespace aspi::sim
