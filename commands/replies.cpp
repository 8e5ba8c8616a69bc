/*
 * Reads named fields out of the reply copies. The fixed-length replies take each field from a
 * place checked when the program is built, and decode multi-byte numbers big-endian. The vendor
 * block keeps at most its first kKeptLength bytes and answers none for a field that lies past the
 * length the read asked for.
 */
#include "commands/replies.h"

#include <algorithm>

#include "commands/big_endian.h"

namespace commands {

std::string_view InquiryReply::Identification() const {
  const std::span<const std::uint8_t, 28> text = Field<8, 28>();
  // The text ends at the first zero byte; with no zero it runs all 28 bytes.
  const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
  return {reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(end - text.begin())};
}

std::uint32_t FlashSizeReply::FlashSize() const {
  return LoadBigEndian32(Field<0, 4>().data());
}

std::uint32_t DescriptorReply::RegionAreaOffset() const {
  return LoadBigEndian24(Field<39, 3>().data());
}

std::uint16_t DescriptorReply::BlockLength() const {
  return LoadBigEndian16(Field<46, 2>().data());
}

VendorBlockReply::VendorBlockReply(std::span<const std::uint8_t> bytes)
    : length_(std::min(bytes.size(), kKeptLength)) {
  std::copy_n(bytes.begin(), length_, bytes_.begin());
}

std::optional<std::uint8_t> VendorBlockReply::GateCharacter() const {
  // With length_ 7 or less, byte 7 was never asked for.
  if (length_ <= kGateCharacterAt)
    return std::nullopt;
  return bytes_[kGateCharacterAt];
}

std::optional<RegionPairs> VendorBlockReply::DriveRegionPairs() const {
  if (length_ < kRegionPairsEnd)
    return std::nullopt;
  return RegionPairsFrom(std::span<const std::uint8_t, kKeptLength>(bytes_)
                             .subspan<kRegionPairsAt, kRegionPairsLength>());
}

}  // namespace commands
