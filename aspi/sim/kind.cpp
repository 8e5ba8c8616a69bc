/*
 * Maps command blocks and names to command kinds. Real commands come from the SCSI command table,
 * with the two extra kinds "any" and "other" added.
 */
#include "aspi/sim/kind.h"

#include "scsi/commands.h"

namespace aspi::sim {
namespace {

constexpr char kAnyName[] = "any";
constexpr char kOtherName[] = "other";

}  // namespace

CommandKind KindOf(std::span<const std::uint8_t> cdb) {
  if (const std::optional<scsi::Command> command = scsi::CommandOf(cdb)) {
    return *command;
  }
  return CommandKind::Other;
}

const char* KindName(CommandKind kind) {
  if (const std::optional<scsi::Command> command = kind.command()) {
    return scsi::RowOf(*command).name;
  }
  return kind == CommandKind::Any ? kAnyName : kOtherName;
}

std::optional<CommandKind> KindByName(std::string_view name) {
  if (name == kAnyName) {
    return CommandKind::Any;
  }
  if (name == kOtherName) {
    return CommandKind::Other;
  }
  // A linear scan returns the first row whose name matches exactly, case included.
  for (const scsi::CommandRow& row : scsi::kCommands) {
    if (name == row.name) {
      return row.command;
    }
  }
  return std::nullopt;
}

}  // namespace aspi::sim
