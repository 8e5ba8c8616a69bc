/*
 * Reads and writes the bulk-only wrappers byte by byte, least significant byte first.
 * ParseCommandWrapper checks size, signature, LUN and block length before it copies any field, and
 * StatusWrapper lays out the 13-byte reply around the tag the command carried.
 */
#include "tools/drive/bulk_only.h"

#include <algorithm>

namespace drive_server {
namespace {

constexpr std::uint32_t kCommandSignature = 0x43425355;  // "USBC"
constexpr std::uint32_t kStatusSignature = 0x53425355;   // "USBS"
constexpr std::uint8_t kDirectionIn = 0x80;

std::uint32_t Little32(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Assembles four bytes, least significant first: the bytes 01 02 03 04 give 0x04030201.
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The mirror of Little32: 0x04030201 is written as 01 02 03 04 from `at` on.
void PutLittle32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace

std::optional<CommandWrapper> ParseCommandWrapper(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kCommandWrapperBytes || Little32(bytes, 0) != kCommandSignature) {
    return std::nullopt;
  }
  // The command wrapper's fixed offsets are: tag at 4, data length at 8, flags at 12, LUN at 13,
  // block length at 14 and block from 15. A block of 16 bytes ends at byte 30, the last of 31.
  const std::uint8_t lun = bytes[13];
  const std::uint8_t blockLength = bytes[14];
  if (lun != 0 || blockLength == 0 || blockLength > kMaxCommandBlock) {
    return std::nullopt;
  }
  CommandWrapper wrapper;
  wrapper.tag = Little32(bytes, 4);
  wrapper.length = Little32(bytes, 8);
  // Only the top bit of the flags byte is read; the other bits are ignored.
  wrapper.dataIn = (bytes[12] & kDirectionIn) != 0;
  wrapper.blockLength = blockLength;
  std::copy_n(bytes.begin() + 15, blockLength, wrapper.block.begin());
  return wrapper;
}

std::array<std::uint8_t, kStatusWrapperBytes> StatusWrapper(std::uint32_t tag,
                                                            std::uint32_t residue,
                                                            WrapperStatus status) {
  std::array<std::uint8_t, kStatusWrapperBytes> bytes{};
  PutLittle32(bytes, 0, kStatusSignature);
  PutLittle32(bytes, 4, tag);
  PutLittle32(bytes, 8, residue);
  bytes[12] = static_cast<std::uint8_t>(status);
  return bytes;
}

}  // namespace drive_server
