/*
 * Turns a finished request into one tab-separated text line, and keeps trace entries in a list
 * that a mutex guards, so that Add, Entries and Clear can be called from different threads.
 */
#include "aspi/sim/trace.h"

#include <cstdio>

#include "aspi/sim/kind.h"

namespace aspi::sim {
namespace {

const char* DirectionName(Direction direction) {
  switch (direction) {
    case Direction::In:
      return "in";
    case Direction::Out:
      return "out";
    case Direction::None:
      // None, like any value outside the listed ones, falls through to "none".
      break;
  }
  return "none";
}

}  // namespace

std::string FormatTraceLine(const TraceEntry& e) {
  std::string line;
  char field[64];
  std::snprintf(field, sizeof field, "%llu\t%u:%u\t", static_cast<unsigned long long>(e.timeMs),
                e.adapter, e.target);
  line += field;
  for (std::size_t i = 0; i < e.cdb.size(); ++i) {
    // The first byte has no leading blank, so the twelve bytes read as "12 00 00 …" with single
    // blanks between them.
    std::snprintf(field, sizeof field, i == 0 ? "%02X" : " %02X", e.cdb[i]);
    line += field;
  }
  std::snprintf(field, sizeof field, "\t%s\t%u\t%02X\t", DirectionName(e.direction), e.length,
                e.status);
  line += field;
  if (e.hasSense) {
    // The key is printed as one hex digit and ASC and ASCQ as two each: key 2, ASC 3A and ASCQ 0
    // give "2/3A/00".
    std::snprintf(field, sizeof field, "%X/%02X/%02X", e.sense.key, e.sense.asc, e.sense.ascq);
    line += field;
  } else {
    line += '-';
  }
  line += '\t';
  if (e.hasDataCrc) {
    std::snprintf(field, sizeof field, "%08X", e.dataCrc);
    line += field;
  } else {
    line += '-';
  }
  // The command's name, so that a script reading the trace matches "commit", not its bytes.
  line += '\t';
  line += KindName(e.kind);
  if (e.injected) {
    line += "\tfault";
  }
  if (e.violation) {
    line += "\tviolation";
  }
  return line;
}

void Trace::Add(const TraceEntry& entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(entry);
}

std::vector<TraceEntry> Trace::Entries() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller reads it without holding the mutex.
  return entries_;
}

void Trace::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace aspi::sim
