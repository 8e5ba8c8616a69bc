// The small value types of the simulated bus: sense triples, directions, command kinds and the
// outcome a device gives for one command.
#pragma once

#include <cstdint>
#include <optional>

#include "aspi/abi.h"
#include "aspi/core/request.h"
#include "scsi/commands.h"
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

// The direction a command of the command list moves its data in.
constexpr Direction RowDirection(scsi::Command command) {
  switch (scsi::RowOf(command).direction) {
    case scsi::DataDirection::In:
      return Direction::In;
    case scsi::DataDirection::Out:
      return Direction::Out;
    case scsi::DataDirection::None:
      break;
  }
  return Direction::None;
}

// What a command is, as fault rules and the trace name it: one of the system's commands
// (CommandKind::Inquiry is scsi::Command::Inquiry), Other for any other block (the probes a
// kernel sends on its own), and in a fault rule Any, which matches every command and is never
// the kind of one.
class CommandKind {
 public:
  using enum scsi::Command;

  constexpr CommandKind(scsi::Command command)  // NOLINT(google-explicit-constructor)
      : value_(static_cast<std::uint8_t>(command)) {}

  static const CommandKind Any;
  static const CommandKind Other;

  // The command of ours this is, if it is one.
  constexpr std::optional<scsi::Command> command() const {
    if (value_ < scsi::kCommandCount) {
      return static_cast<scsi::Command>(value_);
    }
    return std::nullopt;
  }

  friend constexpr bool operator==(CommandKind, CommandKind) = default;

 private:
  constexpr explicit CommandKind(std::uint8_t value) : value_(value) {}
  std::uint8_t value_;
};

// Apart from every value a command of the list can have, Count included.
inline constexpr CommandKind CommandKind::Any{std::uint8_t{0xFE}};
inline constexpr CommandKind CommandKind::Other{std::uint8_t{0xFF}};
static_assert(scsi::kCommandCount < 0xFE);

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
