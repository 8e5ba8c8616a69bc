/*
 * Turns one Command and its arguments into a request and sends it. The command's table row gives
 * the direction, a template command block and the argument fields. The transfer length is either
 * the row's fixed length or one of the arguments. It is checked against the transport's buffer
 * before anything else is done. The template is then copied into the request and each argument
 * written over it at its own place.
 */
#include <algorithm>

#include "commands/big_endian.h"
#include "commands/command_table.h"

namespace commands {

namespace {

void PlaceArgument(std::uint8_t* block, const ArgumentField& field, std::uint32_t value) {
  // A width other than 1, 2 or 4 leaves the template's bytes at that place as they are.
  switch (field.width) {
    case 1:
      block[field.offset] = static_cast<std::uint8_t>(value);
      break;
    case 2:
      StoreBigEndian16(block + field.offset, value);
      break;
    case 4:
      StoreBigEndian32(block + field.offset, value);
      break;
    default:
      break;
  }
}

std::uint32_t TransferLength(const CommandRow& row, const Arguments& arguments) {
  // A row without a length argument always moves fixedLength bytes; otherwise the named argument
  // is the length.
  return row.lengthArgument == kNoLengthArgument ? row.fixedLength : arguments[row.lengthArgument];
}

}  // namespace

transport::Ending SendCommand(transport::Transport& t, transport::DeviceIndex device,
                              Command command, const Arguments& arguments) {
  const CommandRow& row = kCommandTable[static_cast<std::size_t>(command)];
  const std::uint32_t length = TransferLength(row, arguments);
  // The manager moves SRB_BufLen bytes at DataBuffer: nothing longer may go out.
  if (length > t.DataBuffer.size()) {
    // Refused before PrepareCommand, so a command that would not fit leaves the request as it was.
    return transport::Ending::kTransportError;
  }

  transport::PrepareCommand(t);
  aspi::SRB_ExecSCSICmd& request = t.CommandRequest;
  request.SRB_Flags = DirectionFlags(row.direction);
  request.SRB_BufLen = length;
  // The whole template goes in first, so the arguments overwrite only their own bytes and every
  // other byte keeps the row's value.
  std::copy(row.block.begin(), row.block.end(), request.CDBByte);
  for (const ArgumentField& field : row.fields) {
    PlaceArgument(request.CDBByte, field, arguments[field.argument]);
  }
  return transport::Execute(t, device);
}

}  // namespace commands
