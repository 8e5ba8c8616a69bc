// The replies that the callers read, as values. Each holds its own copy of the bytes its
// command asked for (fixed arrays: nothing is allocated) and names the fields in them. Drive
// replies are outside input: a reply reads no byte past the length its command asked for. For
// the fixed-length replies every field's place is checked against that length when the program
// is built; the block read, whose length is given at run time, checks it on each field.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "commands/command_table.h"
#include "commands/fields.h"
#include "scsi/opcodes.h"
#include "transport/transport.h"

namespace commands {

// The only block of ReadVendorBlock that the system reads.
using scsi::kVendorBlock;

// The bytes of a command with a fixed transfer length, as long as its row says.
template <Command kCommand>
class FixedReply {
 public:
  static constexpr std::size_t kLength =
      kCommandTable[static_cast<std::size_t>(kCommand)].fixedLength;
  static_assert(kLength > 0 && kLength <= transport::kDataBufferSize);

  // The first kLength bytes of what came in.
  explicit FixedReply(std::span<const std::uint8_t, kLength> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
  }

 protected:
  // Width bytes from At; a place outside the reply does not compile.
  template <std::size_t At, std::size_t Width = 1>
  std::span<const std::uint8_t, Width> Field() const {
    return std::span<const std::uint8_t, kLength>(bytes_).template subspan<At, Width>();
  }
  template <std::size_t At>
  std::uint8_t Byte() const {
    return Field<At>()[0];
  }

 private:
  std::array<std::uint8_t, kLength> bytes_{};
};

// Standard INQUIRY data (36 bytes).
class InquiryReply : public FixedReply<Command::Inquiry> {
 public:
  using FixedReply::FixedReply;

  // Bytes 8..35 as the drive's text: vendor (8), product (16) and revision (4), ended early by
  // a zero byte.
  std::string_view Identification() const;
  // Byte 33, the first character of the product revision: the drive's firmware family.
  std::uint8_t FamilyLetter() const { return Byte<33>(); }
  // Bytes 34 and 35 as two decimal digits.
  std::uint8_t Revision() const { return TwoDigitRevision(Byte<34>(), Byte<35>()); }
};

// The drive information (84 bytes).
class DriveInfoReply : public FixedReply<Command::ReadDriveInfo> {
 public:
  using FixedReply::FixedReply;

  // Byte 0: the letter of the drive's model family, as a raw byte.
  std::uint8_t ModelLetter() const { return Byte<0>(); }
};

// The flash size (4 bytes).
class FlashSizeReply : public FixedReply<Command::ReadFlashSize> {
 public:
  using FixedReply::FixedReply;

  // Bytes 0..3, big-endian: the size of the drive's flash in bytes.
  std::uint32_t FlashSize() const;
};

// The vendor descriptor (50 bytes).
class DescriptorReply : public FixedReply<Command::ReadVendorDescriptor> {
 public:
  using FixedReply::FixedReply;

  // Bytes 39..41, big-endian: where the region area lies in the image's slot A.
  std::uint32_t RegionAreaOffset() const;
  // Bytes 46..47, big-endian: the length the drive gives for its block read.
  std::uint16_t BlockLength() const;
};

// Block kVendorBlock, as many bytes of it as were asked for. Only its leading bytes are kept:
// the fields the system reads all lie in them.
class VendorBlockReply {
 public:
  // The gate character sits in byte 7; the drive's region pairs in bytes 122..127.
  static constexpr std::size_t kGateCharacterAt = 7;
  static constexpr std::size_t kRegionPairsAt = 122;
  static constexpr std::uint32_t kRegionPairsEnd = kRegionPairsAt + kRegionPairsLength;
  static constexpr std::size_t kKeptLength = kRegionPairsEnd;

  // What came in, as long as the read asked for.
  explicit VendorBlockReply(std::span<const std::uint8_t> bytes);

  // None when the read asked for too few bytes to hold the field.
  std::optional<std::uint8_t> GateCharacter() const;
  std::optional<RegionPairs> DriveRegionPairs() const;

 private:
  std::array<std::uint8_t, kKeptLength> bytes_{};
  // The asked length, up to kKeptLength.
  std::size_t length_ = 0;
};

}  // namespace commands
