// What a FunctionFS function writes to its ep0 before it can be bound: the descriptors of its
// one interface at full and high speed (bulk-only mass storage of the transparent SCSI
// command set, one bulk-in and one bulk-out endpoint, in that order: ep1 and ep2), then its
// strings. Built once, at the start of the run.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace drive_server {

inline constexpr std::uint8_t kMassStorageClass = 0x08;
inline constexpr std::uint8_t kTransparentScsi = 0x06;
inline constexpr std::uint8_t kBulkOnly = 0x50;

std::vector<std::uint8_t> FunctionDescriptors();
// US English only; `name` is the interface's string.
std::vector<std::uint8_t> FunctionStrings(std::string_view name);

}  // namespace drive_server
