/*
 * Sends one command at a time through a single reused record, record_, with one control call, and
 * turns what came back into an ASPI result. Send cuts the data to kMaxTransfer, moves it through
 * the object's own aligned buffer when the caller's address fails the target's alignment mask, and
 * copies data-in bytes back afterwards. MapOutcome and DeviceGone read the same error table, so an
 * error's category, adapter status and gone flag come from one row. The sense span that Send
 * returns points into record_, so it holds only until the next Send clears the record.
 */
#include "aspi/spti/pass_through.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace aspi::spti {
namespace {

using core::Category;
using core::Direction;

// Direction::None, and any value outside the switch, falls through to kNoData.
constexpr std::uint8_t DataInOf(Direction direction) {
  switch (direction) {
    case Direction::In:
      return kDataIn;
    case Direction::Out:
      return kDataOut;
    case Direction::None:
      break;
  }
  return kNoData;
}

struct ErrorRow {
  std::uint32_t error;
  Category category;
  std::uint8_t haStat;
  bool gone;
};

// A device that has gone took its handle with it, and the command may have reached it (a
// drive that resets after programming): it fails like a reset and is not sent again. Any other
// error fails the command with no adapter status.
constexpr std::array<ErrorRow, 8> kErrorTable = {{
    {kErrorSemTimeout, Category::TimedOut, core::HASTAT_COMMAND_TIMEOUT, false},
    {kErrorBusReset, Category::HostError, core::HASTAT_BUS_RESET, false},
    {kErrorIoDevice, Category::HostError, core::HASTAT_PHASE_ERR, false},
    {kErrorDeviceNotConnected, Category::SystemError, core::HASTAT_BUS_RESET, true},
    {kErrorDevNotExist, Category::SystemError, core::HASTAT_BUS_RESET, true},
    {kErrorNoSuchDevice, Category::SystemError, core::HASTAT_BUS_RESET, true},
    {kErrorFileNotFound, Category::SystemError, core::HASTAT_BUS_RESET, true},
    {kErrorInvalidHandle, Category::SystemError, core::HASTAT_BUS_RESET, true},
}};

// Returns nullptr for an error with no row, which callers treat as an unknown system error.
const ErrorRow* RowOf(std::uint32_t error) {
  const auto row = std::find_if(kErrorTable.begin(), kErrorTable.end(),
                                [&](const ErrorRow& r) { return r.error == error; });
  return row == kErrorTable.end() ? nullptr : &*row;
}

}  // namespace

// The extra kWidestAlignment bytes leave room to skip forward to an aligned start and still fit a
// full kMaxTransfer.
PassThrough::PassThrough() : own_(new std::uint8_t[kMaxTransfer + kWidestAlignment]) {}

std::span<std::uint8_t> PassThrough::Aligned(std::size_t length) {
  const auto address = reinterpret_cast<std::uintptr_t>(own_.get());
  // The bytes to the next 4096 boundary: at address 0x1234 the remainder is 0x234, so skip is
  // 0xDCC and the span starts at 0x2000. An address already on a boundary skips 0, not 4096,
  // because of the final modulo.
  const std::size_t skip = (kWidestAlignment - address % kWidestAlignment) % kWidestAlignment;
  return {own_.get() + skip, length};
}

CommandOutcome PassThrough::Send(DeviceIo& io, const Target& target,
                                 const core::SystemCommand& sent) {
  const Direction direction = sent.direction;
  const std::span<std::uint8_t> data =
      sent.data.first(std::min<std::size_t>(sent.data.size(), kMaxTransfer));
  // The command's buffer where the adapter can take it; otherwise the manager's own, holding
  // the command's bytes either way (for a data-in, the caller's fill).
  std::span<std::uint8_t> buffer = data;
  // A mask of 3 asks for 4-byte alignment, so an address ending in 2 is copied. A mask of 0 never
  // copies.
  if (!data.empty() && (reinterpret_cast<std::uintptr_t>(data.data()) & target.alignmentMask)) {
    buffer = Aligned(data.size());
    std::copy(data.begin(), data.end(), buffer.begin());
  }

  const std::span<const std::uint8_t> cdb = sent.cdb;
  record_ = {};
  PassThroughDirectRecord& command = record_.command;
  command.Length = sizeof(command);
  command.PathId = static_cast<std::uint8_t>(target.address.channel);
  command.TargetId = static_cast<std::uint8_t>(target.address.target);
  command.Lun = static_cast<std::uint8_t>(target.address.lun);
  command.CdbLength = static_cast<std::uint8_t>(cdb.size());
  command.SenseInfoLength = sizeof(record_.sense);
  command.DataIn = DataInOf(direction);
  command.DataTransferLength = static_cast<std::uint32_t>(buffer.size());
  // The milliseconds are truncated to whole seconds: 2500 gives 2, and anything under 1000 gives
  // 0.
  command.TimeOutValue = sent.timeoutMs / 1000;
  command.DataBuffer = buffer.empty() ? nullptr : buffer.data();
  command.SenseInfoOffset = kSenseOffset;
  std::copy(cdb.begin(), cdb.end(), command.Cdb);

  CommandOutcome outcome;
  std::uint32_t returned = 0;
  outcome.error = io.Control(target.handle, kPassThroughDirect, &record_, sizeof(record_), &record_,
                             sizeof(record_), returned);
  if (outcome.error != 0) {
    return outcome;
  }
  // The driver's lengths are outside input: never past what was sent.
  outcome.scsiStatus = command.ScsiStatus;
  // Capped at data.size(), so the copy back below can never run past the caller's span.
  outcome.moved = std::min<std::size_t>(command.DataTransferLength, data.size());
  outcome.sense = {record_.sense,
                   std::min<std::size_t>(command.SenseInfoLength, sizeof(record_.sense))};
  // Data only has to be copied back when it went through the object's own buffer.
  if (direction == Direction::In && buffer.data() != data.data()) {
    std::copy_n(buffer.begin(), outcome.moved, data.begin());
  }
  return outcome;
}

core::CommandResult MapOutcome(const CommandOutcome& outcome, core::Shortfall shortfall) {
  if (outcome.error != 0) {
    const ErrorRow* row = RowOf(outcome.error);
    return row == nullptr ? core::Failed(Category::SystemError, core::HASTAT_OK)
                          : core::Failed(row->category, row->haStat);
  }
  // The status byte is read only when the driver answered. Any non-empty sense counts as sense
  // present.
  return core::DeviceResult(outcome.scsiStatus, !outcome.sense.empty(), shortfall);
}

bool DeviceGone(std::uint32_t error) {
  const ErrorRow* row = RowOf(error);
  return row != nullptr && row->gone;
}

}  // namespace aspi::spti
