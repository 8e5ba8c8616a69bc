// The small value types of the simulated bus: sense triples, directions, command kinds and the
// outcome a device gives for one command.
#pragma once

#include <cstdint>

#include "aspi/abi.h"
#include "aspi/core/request.h"

namespace aspi::sim {

struct Sense {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  friend bool operator==(const Sense&, const Sense&) = default;
};

// Sense triples the drives answer with.
namespace sense {
inline constexpr Sense kNotReadyBecomingReady{0x02, 0x04, 0x01};
inline constexpr Sense kMediumNotPresent{0x02, 0x3A, 0x00};
inline constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr Sense kLbaOutOfRange{0x05, 0x21, 0x00};
inline constexpr Sense kInvalidFieldInCdb{0x05, 0x24, 0x00};
inline constexpr Sense kPowerOnReset{0x06, 0x29, 0x00};
inline constexpr Sense kCommandSequenceError{0x05, 0x2C, 0x00};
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
