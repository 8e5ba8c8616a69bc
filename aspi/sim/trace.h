// The record of every execute request the manager finished: what was asked and how it ended.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "aspi/sim/types.h"

namespace aspi::sim {

struct TraceEntry {
  std::uint64_t timeMs = 0;
  std::uint8_t adapter = 0;
  std::uint8_t target = 0;
  std::array<std::uint8_t, 12> cdb{};
  Direction direction = Direction::None;
  std::uint32_t length = 0;
  std::uint8_t status = 0;
  bool hasSense = false;
  Sense sense{};
  bool hasDataCrc = false;
  std::uint32_t dataCrc = 0;
  CommandKind kind = CommandKind::Other;
  bool injected = false;   // a fault decided the outcome
  bool violation = false;  // the block broke the drive's rules
};

// One tab-separated line: time, adapter:target, the twelve CDB bytes, direction, length,
// status, sense K/ASC/ASCQ or "-", CRC-32 of the data sent or "-", the command's name
// (KindName); then "fault" or "violation" when either applies. No newline.
std::string FormatTraceLine(const TraceEntry& entry);

class Trace {
 public:
  void Add(const TraceEntry& entry);
  std::vector<TraceEntry> Entries() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<TraceEntry> entries_;
};

}  // namespace aspi::sim
