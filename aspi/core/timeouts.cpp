/*
 * Picks each command's time limit from its CDB: an unrecognized CDB gets the ordinary limit.
 */
#include "aspi/core/timeouts.h"

#include <optional>

#include "scsi/commands.h"

namespace aspi::core {

std::uint32_t TimeoutFor(std::span<const std::uint8_t> cdb) {
  const std::optional<scsi::Command> command = scsi::CommandOf(cdb);
  return command && scsi::RowOf(*command).programsFlash ? kFlashTimeoutMs : kCommandTimeoutMs;
}

bool ProgramsFlash(std::span<const std::uint8_t> cdb) {
  // Decided by the chosen limit, so both functions always agree.
  return TimeoutFor(cdb) == kFlashTimeoutMs;
}

}  // namespace aspi::core
