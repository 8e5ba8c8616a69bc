// The small value types of the simulated bus: sense triples, directions, command kinds and the
// outcome a device gives for one command.
#pragma once

#include <cstdint>

#include "aspi/abi.h"
#include "aspi/core/request.h"
#include "scsi/sense.h"

namespace aspi::sim {

using Sense = scsi::SenseCode;

// The sense triples the drives answer with, by the names the simulator's rules use.
namespace sense {
inline constexpr Sense kNotReadyBecomingReady = scsi::kBecomingReady;
inline constexpr Sense kMediumNotPresent = scsi::kMediumNotPresent;
inline constexpr Sense kInvalidOpcode = scsi::kInvalidOpcode;
inline constexpr Sense kLbaOutOfRange = scsi::kLbaOutOfRange;
inline constexpr Sense kInvalidFieldInCdb = scsi::kInvalidFieldInCdb;
inline constexpr Sense kPowerOnReset = scsi::kPowerOnReset;
inline constexpr Sense kCommandSequenceError = scsi::kCommandSequenceError;
}  // namespace sense

using Direction = core::Direction;

// What a command is, as faults and tests name it.
enum class CommandKind : std::uint8_t {
  Any,  // matches every command in a fault rule; never the kind of a command
  Inquiry,
  TestUnitReady,
  StartStopUnit,
  PreventAllowMediumRemoval,
  ReadDriveInfo,
  ReadFlashSize,
  ReadVendorDescriptor,
  ReadVendorBlock,
  CommitFlash,
  ReadBufferChunk,
  WriteBufferChunk,
  FinishFlash,
  Other,
};

// SCSI status of a check condition, as the target reports it.
inline constexpr std::uint8_t kCheckCondition = 0x02;
// Adapter status of a target that does not answer its selection.
inline constexpr std::uint8_t kSelectionTimeout = 0x11;

// How a device ended one command.
struct Outcome {
  std::uint8_t status = SS_COMP;  // the final SRB_Status
  std::uint8_t haStat = 0;        // the adapter's own status (a selection time-out)
  bool checkCondition = false;    // the sense triple is valid
  Sense sense{};
  std::uint32_t transferred = 0;  // data-in bytes placed in the host buffer, data-out bytes taken
  std::uint64_t busyMs = 0;       // time beyond the command's latency (flash programming)
  bool violation = false;         // the command block broke the drive's rules
};

}  // namespace aspi::sim
