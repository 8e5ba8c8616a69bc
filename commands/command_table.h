// The command set as data: each command is one row of the command list (scsi/commands.h:
// fixed block bytes, where each argument goes, direction, transfer length), and one function
// turns any row and its arguments into the request.
#pragma once

#include <cstdint>

#include "aspi/abi.h"
#include "scsi/commands.h"
#include "transport/transport.h"

namespace commands {

using scsi::ArgumentField;
using scsi::Arguments;
using scsi::Command;
using scsi::CommandRow;
using scsi::kMaxArguments;
using scsi::kNoLengthArgument;

inline constexpr const auto& kCommandTable = scsi::kCommands;

static_assert(scsi::kBlockBytes == transport::kCdbLength);

// The request's direction flags of a row's data direction.
constexpr std::uint8_t DirectionFlags(scsi::DataDirection direction) {
  switch (direction) {
    case scsi::DataDirection::In:
      return aspi::SRB_DIR_IN;
    case scsi::DataDirection::Out:
      return aspi::SRB_DIR_OUT;
    case scsi::DataDirection::None:
      break;
  }
  return 0;
}

// Prepares the request, sets direction, transfer length and block from the row, and executes
// the request at the device. A transfer longer than DataBuffer is not sent: it ends as a
// transport error and the request is left untouched.
transport::Ending SendCommand(transport::Transport& t, transport::DeviceIndex device,
                              Command command, const Arguments& arguments);

}  // namespace commands
