// Runs single commands straight on a simulated drive, without a manager.
#pragma once

#include <cstdint>
#include <vector>

#include "aspi/sim/drive.h"
#include "aspi/sim/exchange.h"

namespace testing_support {

// data is the buffer as the command left it. Bytes the drive did not write keep their 0xEE filler.
struct Reply {
  aspi::sim::Outcome outcome;
  std::vector<std::uint8_t> data;
};

// The command block is padded with zeros to twelve bytes unless cdbLength says otherwise.
inline Reply Send(aspi::sim::Drive& drive, std::vector<std::uint8_t> cdb,
                  aspi::sim::Direction direction = aspi::sim::Direction::None,
                  std::uint32_t length = 0, std::vector<std::uint8_t> out = {},
                  std::size_t cdbLength = 12) {
  // resize also cuts a longer block, so cdbLength 6 sends only the first six bytes.
  cdb.resize(cdbLength, 0);
  Reply reply;
  // Without out, the buffer is length bytes of 0xEE. With out, it is padded with 0xEE or cut down
  // to length, so length always sets the buffer's size.
  reply.data = out.empty() ? std::vector<std::uint8_t>(length, 0xEE) : std::move(out);
  reply.data.resize(length, 0xEE);
  const aspi::sim::Exchange exchange(cdb, direction, reply.data);
  reply.outcome = drive.Execute(exchange);
  return reply;
}

// Gives the low width bytes of value, most significant first: Be(0x1234, 2) gives {0x12, 0x34}.
inline std::vector<std::uint8_t> Be(std::uint32_t value, std::size_t width) {
  std::vector<std::uint8_t> bytes(width);
  for (std::size_t i = 0; i < width; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  }
  return bytes;
}

// The block is F3h 0Fh, sub-code 82h, a zero byte, a 4-byte address and a 2-byte length: ten bytes
// before Send pads them. WriteBlock(0x10, 4) is F3 0F 82 00 00 00 00 10 00 04.
inline std::vector<std::uint8_t> WriteBlock(std::uint32_t address, std::uint32_t length) {
  std::vector<std::uint8_t> cdb{0xF3, 0x0F, 0x82, 0x00};
  for (const std::uint8_t b : Be(address, 4)) {
    cdb.push_back(b);
  }
  for (const std::uint8_t b : Be(length, 2)) {
    cdb.push_back(b);
  }
  return cdb;
}

// Same layout as WriteBlock, with only byte 2 changed to 81h.
inline std::vector<std::uint8_t> ReadBlock(std::uint32_t address, std::uint32_t length) {
  std::vector<std::uint8_t> cdb = WriteBlock(address, length);
  cdb[2] = 0x81;
  return cdb;
}

// Sub-code 80h with a 4-byte length instead of two, so the block is twelve bytes.
inline std::vector<std::uint8_t> CommitBlock(std::uint32_t address, std::uint32_t length) {
  std::vector<std::uint8_t> cdb{0xF3, 0x0F, 0x80, 0x00};
  for (const std::uint8_t b : Be(address, 4)) {
    cdb.push_back(b);
  }
  for (const std::uint8_t b : Be(length, 4)) {
    cdb.push_back(b);
  }
  return cdb;
}

}  // namespace testing_support
