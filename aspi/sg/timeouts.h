// How long the kernel lets one command run before it gives up on it: long enough for a drive
// that programs its flash.
#pragma once

#include <cstdint>
#include <span>

namespace aspi::sg {

inline constexpr std::uint32_t kCommandTimeoutMs = 60'000;
inline constexpr std::uint32_t kFlashTimeoutMs = 300'000;

std::uint32_t TimeoutFor(std::span<const std::uint8_t> cdb);
// The commands that program the flash: they always go to the manager's worker, so that the
// host's bounded wait and its abort keep working while the drive takes minutes.
bool ProgramsFlash(std::span<const std::uint8_t> cdb);

}  // namespace aspi::sg
