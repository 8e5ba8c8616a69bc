// The wrappers of the bulk-only mass-storage transport as they cross the wire: the 31-byte
// command wrapper the host sends before each command and the 13-byte status wrapper the
// function sends after it. All fields are little-endian. A command wrapper comes from the
// host: only one of exactly 31 bytes, with the right signature, LUN 0 and a command block of
// 1 to 16 bytes, is taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace drive_server {

inline constexpr std::size_t kCommandWrapperBytes = 31;
inline constexpr std::size_t kStatusWrapperBytes = 13;
inline constexpr std::size_t kMaxCommandBlock = 16;

enum class WrapperStatus : std::uint8_t { Passed = 0, Failed = 1, PhaseError = 2 };

struct CommandWrapper {
  std::uint32_t tag = 0;
  std::uint32_t length = 0;  // bytes the host expects to move in the data phase
  bool dataIn = false;       // the data phase moves bytes to the host
  std::array<std::uint8_t, kMaxCommandBlock> block{};
  std::uint8_t blockLength = 0;

  std::span<const std::uint8_t> Block() const { return {block.data(), blockLength}; }
};

// Null for anything but a meaningful wrapper.
std::optional<CommandWrapper> ParseCommandWrapper(std::span<const std::uint8_t> bytes);

std::array<std::uint8_t, kStatusWrapperBytes> StatusWrapper(std::uint32_t tag,
                                                            std::uint32_t residue,
                                                            WrapperStatus status);

}  // namespace drive_server
