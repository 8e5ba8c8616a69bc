// Names a command block by what it asks for.
#pragma once

#include <cstdint>
#include <span>

#include "aspi/sim/types.h"

namespace aspi::sim {

inline constexpr std::uint8_t kOpTestUnitReady = 0x00;
inline constexpr std::uint8_t kOpInquiry = 0x12;
inline constexpr std::uint8_t kOpStartStopUnit = 0x1B;
inline constexpr std::uint8_t kOpPreventAllow = 0x1E;
inline constexpr std::uint8_t kOpVendor = 0xF3;

CommandKind KindOf(std::span<const std::uint8_t> cdb);
const char* KindName(CommandKind kind);

}  // namespace aspi::sim
