// One command as a device sees it: the command block, the direction, and the host's buffer.
// A handler ends in exactly one of Ok, Error or Reply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "aspi/sim/types.h"

namespace aspi::sim {

class Exchange {
 public:
  // A reply moves at most deliverAtMost bytes into the host buffer, whatever length the command
  // asked for: a drive that ends a data-in early. Of a data-out the drive takes as many.
  Exchange(std::span<const std::uint8_t> cdb, Direction direction, std::span<std::uint8_t> data,
           std::uint32_t deliverAtMost = kWholeTransfer);

  static constexpr std::uint32_t kWholeTransfer = 0xFFFFFFFFu;

  std::uint8_t cdb(std::size_t index) const { return index < cdb_.size() ? cdb_[index] : 0; }
  std::size_t cdbLength() const { return cdbLength_; }
  // The whole block, zero past its length, as cdb() reads it.
  std::span<const std::uint8_t> block() const { return cdb_; }
  Direction direction() const { return direction_; }
  // The host buffer, exactly as long as the request's transfer length.
  std::span<std::uint8_t> data() const { return data_; }
  std::uint32_t length() const { return static_cast<std::uint32_t>(data_.size()); }
  // How much of a data-out the drive takes: the whole transfer unless it ends early.
  std::uint32_t taken() const { return std::min(length(), deliverAtMost_); }

  // Big-endian fields of the command block.
  std::uint16_t Field16(std::size_t offset) const;
  std::uint32_t Field32(std::size_t offset) const;

  static Outcome Ok();
  static Outcome Error(Sense sense);
  // Copies at most allocationLength bytes of the reply, never more than the host asked for
  // nor more than the exchange delivers; the rest of the host buffer is left as it was.
  Outcome Reply(std::span<const std::uint8_t> bytes, std::uint32_t allocationLength) const;

 private:
  std::array<std::uint8_t, kCdbBytes> cdb_{};
  std::size_t cdbLength_ = 0;
  Direction direction_;
  std::span<std::uint8_t> data_;
  std::uint32_t deliverAtMost_;
};

}  // namespace aspi::sim
