/*
 * Builds one command exchange by copying the command block into a fixed array, reads big-endian
 * fields from that copy, and makes the outcomes a handler returns. Reply is the only one that
 * moves data into the host buffer.
 */
#include "aspi/sim/exchange.h"

#include <algorithm>
#include <cstring>

namespace aspi::sim {

// A block longer than the array is cut to the array's size. Bytes past cdbLength_ stay zero from
// the array's initializer.
Exchange::Exchange(std::span<const std::uint8_t> cdb, Direction direction,
                   std::span<std::uint8_t> data, std::uint32_t deliverAtMost)
    : cdbLength_(std::min(cdb.size(), cdb_.size())),
      direction_(direction),
      data_(data),
      deliverAtMost_(deliverAtMost) {
  std::copy_n(cdb.begin(), cdbLength_, cdb_.begin());
}

std::uint16_t Exchange::Field16(std::size_t offset) const {
  // Example: bytes 0x12 and 0x34 at offset and offset + 1 give 0x1234. Since cdb() returns 0 past
  // the array, a field running off the end reads as zero-filled.
  return static_cast<std::uint16_t>(cdb(offset) << 8 | cdb(offset + 1));
}

std::uint32_t Exchange::Field32(std::size_t offset) const {
  return static_cast<std::uint32_t>(cdb(offset)) << 24 |
         static_cast<std::uint32_t>(cdb(offset + 1)) << 16 |
         static_cast<std::uint32_t>(cdb(offset + 2)) << 8 | cdb(offset + 3);
}

Outcome Exchange::Ok() {
  return {};
}

Outcome Exchange::Error(Sense sense) {
  Outcome outcome;
  outcome.status = SS_ERR;
  outcome.checkCondition = true;
  outcome.sense = sense;
  return outcome;
}

Outcome Exchange::Reply(std::span<const std::uint8_t> bytes, std::uint32_t allocationLength) const {
  // The copy is the smallest of four limits. Example: a 96-byte reply, allocation length 36, a
  // 255-byte buffer and no delivery limit copy 36 bytes.
  const std::size_t count = std::min({bytes.size(), static_cast<std::size_t>(allocationLength),
                                      data_.size(), static_cast<std::size_t>(deliverAtMost_)});
  if (count != 0) {
    std::memcpy(data_.data(), bytes.data(), count);
  }
  Outcome outcome;
  outcome.transferred = static_cast<std::uint32_t>(count);
  return outcome;
}

}  // namespace aspi::sim
