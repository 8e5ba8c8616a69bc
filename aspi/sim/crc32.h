#pragma once

#include <cstdint>
#include <span>

namespace aspi::sim {

// The common CRC-32 (reflected, polynomial EDB88320h, inverted in and out).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace aspi::sim
