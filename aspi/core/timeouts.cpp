#include "aspi/core/timeouts.h"

#include <algorithm>
#include <array>

#include "scsi/opcodes.h"

namespace aspi::core {
namespace {

// Commands that program the flash, by their leading command block bytes: the vendor family's
// commit and finish. Everything else gets the ordinary time-out.
struct TimeoutRow {
  std::array<std::uint8_t, 3> lead;
  std::uint32_t timeoutMs;
};

constexpr TimeoutRow Programming(scsi::VendorFunction f) {
  return {{scsi::kVendor, f.subcode, f.function}, kFlashTimeoutMs};
}

constexpr std::array<TimeoutRow, 2> kTimeoutTable = {{
    Programming(scsi::kCommitFlash),
    Programming(scsi::kFinishFlash),
}};

}  // namespace

std::uint32_t TimeoutFor(std::span<const std::uint8_t> cdb) {
  for (const TimeoutRow& row : kTimeoutTable) {
    // The opcode first: most commands end the search there, without a comparison call.
    if (cdb.size() >= row.lead.size() && cdb[0] == row.lead[0] &&
        std::equal(row.lead.begin(), row.lead.end(), cdb.begin())) {
      return row.timeoutMs;
    }
  }
  return kCommandTimeoutMs;
}

bool ProgramsFlash(std::span<const std::uint8_t> cdb) {
  return TimeoutFor(cdb) == kFlashTimeoutMs;
}

}  // namespace aspi::core
