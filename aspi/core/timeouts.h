// How long one command may run before the system carrying it gives up on it: long enough for a
// drive that programs its flash.
#pragma once

#include <cstdint>
#include <span>

namespace aspi::core {

inline constexpr std::uint32_t kCommandTimeoutMs = 60'000;
inline constexpr std::uint32_t kFlashTimeoutMs = 300'000;

std::uint32_t TimeoutFor(std::span<const std::uint8_t> cdb);

}  // namespace aspi::core
