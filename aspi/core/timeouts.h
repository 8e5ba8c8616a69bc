// How long one command may run before the system carrying it gives up on it: long enough for a
// drive that programs its flash.
#pragma once

#include <cstdint>
#include <span>

namespace aspi::core {

inline constexpr std::uint32_t kCommandTimeoutMs = 60'000;
inline constexpr std::uint32_t kFlashTimeoutMs = 300'000;

std::uint32_t TimeoutFor(std::span<const std::uint8_t> cdb);
// The commands that program the flash: a manager that completes requests on the caller's
// thread leaves them to its worker, so that the host's bounded wait and its abort keep
// working while the drive takes minutes.
bool ProgramsFlash(std::span<const std::uint8_t> cdb);

}  // namespace aspi::core
