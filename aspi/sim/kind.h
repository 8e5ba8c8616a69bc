// Names a command block by what it asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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
// The command's name in the command list, "any" or "other".
const char* KindName(CommandKind kind);
// The kind of that name, if there is one.
std::optional<CommandKind> KindByName(std::string_view name);

}  // namespace aspi::sim
