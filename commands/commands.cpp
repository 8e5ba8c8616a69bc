/*
 * Wraps each drive command in a typed call that sends one row of the command table through
 * SendCommand and turns the ending into an Outcome, with the request's sense bytes copied. Calls
 * with a fixed-size reply build it from the start of the transport's DataBuffer, and only once the
 * drive answered. Every call goes through the one Transport, so its DataBuffer holds each reply
 * only until the next command. ReadBufferChunk leaves its data there, and WriteBackBufferChunk
 * sends whatever is there.
 */
#include "commands/commands.h"

#include <algorithm>

#include "commands/command_table.h"

namespace commands {

namespace {

// How a call ended, with the sense bytes the request holds after it.
Outcome<> OutcomeOf(const transport::Transport& t, Ending ending) {
  return Outcome<>(ending, t.SenseCopy);
}

// What came in of a fixed-length reply, once the drive answered.
template <typename Reply>
Outcome<Reply> FixedReplyOf(const transport::Transport& t, Ending ending) {
  if (!transport::Answered(ending))
    return Outcome<Reply>(ending, t.SenseCopy);
  // The reply is always the first Reply::kLength bytes of the buffer, however many the drive sent,
  // so bytes it did not send hold whatever the buffer held before.
  return Outcome<Reply>(ending, Reply(std::span(t.DataBuffer).template first<Reply::kLength>()));
}

}  // namespace

Outcome<InquiryReply> Inquiry(transport::Transport& t, DeviceIndex device,
                              std::uint8_t allocationLength) {
  // The allocation length goes only into the block; the reply is still cut at
  // InquiryReply::kLength.
  return FixedReplyOf<InquiryReply>(t,
                                    SendCommand(t, device, Command::Inquiry, {allocationLength}));
}

Outcome<> TestUnitReady(transport::Transport& t, DeviceIndex device) {
  return OutcomeOf(t, SendCommand(t, device, Command::TestUnitReady, {}));
}

Outcome<> StartStopUnit(transport::Transport& t, DeviceIndex device, std::uint8_t startByte,
                        std::uint8_t immediateByte) {
  return OutcomeOf(t, SendCommand(t, device, Command::StartStopUnit, {startByte, immediateByte}));
}

Outcome<> PreventAllowMediumRemoval(transport::Transport& t, DeviceIndex device) {
  return OutcomeOf(t, SendCommand(t, device, Command::PreventAllowMediumRemoval, {}));
}

Outcome<DriveInfoReply> ReadDriveInfo(transport::Transport& t, DeviceIndex device) {
  return FixedReplyOf<DriveInfoReply>(t, SendCommand(t, device, Command::ReadDriveInfo, {}));
}

Outcome<FlashSizeReply> ReadFlashSize(transport::Transport& t, DeviceIndex device) {
  return FixedReplyOf<FlashSizeReply>(t, SendCommand(t, device, Command::ReadFlashSize, {}));
}

Outcome<DescriptorReply> ReadVendorDescriptor(transport::Transport& t, DeviceIndex device) {
  return FixedReplyOf<DescriptorReply>(t,
                                       SendCommand(t, device, Command::ReadVendorDescriptor, {}));
}

Outcome<VendorBlockReply> ReadVendorBlock(transport::Transport& t, DeviceIndex device,
                                          std::uint32_t length, std::uint16_t block) {
  // A length past the buffer is refused before anything is sent, so the span below stays
  // inside it.
  const Ending ending = SendCommand(t, device, Command::ReadVendorBlock, {length, block});
  if (!transport::Answered(ending))
    return Outcome<VendorBlockReply>(ending, t.SenseCopy);
  // Unlike the fixed replies, the span's length comes from the caller, and it matches the length
  // the block asked for.
  return Outcome<VendorBlockReply>(ending, VendorBlockReply(std::span(t.DataBuffer).first(length)));
}

Outcome<> CommitFlash(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                      std::uint32_t length, std::uint8_t mode) {
  return OutcomeOf(t, SendCommand(t, device, Command::CommitFlash, {address, length, mode}));
}

Outcome<> ReadBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                          std::uint32_t length) {
  return OutcomeOf(t, SendCommand(t, device, Command::ReadBufferChunk, {address, length}));
}

Outcome<> ReadBufferChunkWhole(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                               std::uint32_t length) {
  // Reads the chunk twice under different fills and trusts it only if both reads agree.
  const Outcome<> first = ReadBufferChunk(t, device, address, length);
  if (first.ending() != Ending::kGood)
    return first;
  // Only the part inside the buffer can be compared; with a 64 KiB buffer, a 70000-byte request is
  // checked on its first 65536 bytes.
  const std::size_t staged = std::min<std::size_t>(length, t.DataBuffer.size());
  std::copy_n(t.DataBuffer.begin(), staged, t.FirstRead.begin());
  t.DataInFill = 0xFF;
  const Outcome<> again = ReadBufferChunk(t, device, address, length);
  // The fill goes back to zero even when the second read fails, so later reads run under it.
  t.DataInFill = 0x00;
  if (again.ending() != Ending::kGood)
    return again;
  // A byte that kept its fill in one of the two reads did not come from the drive.
  const bool whole =
      std::equal(t.FirstRead.begin(), t.FirstRead.begin() + staged, t.DataBuffer.begin());
  // For example, if the drive sends 10 of 16 bytes and the first read ran under the zero fill,
  // bytes 10 to 15 read 0x00 and then 0xFF, so the call ends kShort. Data that changes between the
  // two reads ends the same way.
  return whole ? again : OutcomeOf(t, Ending::kShort);
}

Outcome<> WriteBackBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                               std::uint32_t length) {
  // Nothing is staged: the drive is sent the bytes DataBuffer already holds, such as those a
  // ReadBufferChunk just left there.
  return OutcomeOf(t, SendCommand(t, device, Command::WriteBufferChunk, {address, length}));
}

Outcome<> WriteBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                           std::span<const std::uint8_t> bytes) {
  // The staged bytes and the zero stored after them must fit the buffer.
  if (bytes.size() >= t.DataBuffer.size())
    return Outcome<>::NotSent();
  const auto length = static_cast<std::uint32_t>(bytes.size());
  transport::CopyBytes(bytes.data(), 0, length, t.DataBuffer.data());
  return OutcomeOf(t, SendCommand(t, device, Command::WriteBufferChunk, {address, length}));
}

Outcome<> FinishFlash(transport::Transport& t, DeviceIndex device) {
  return OutcomeOf(t, SendCommand(t, device, Command::FinishFlash, {}));
}

}  // namespace commands
