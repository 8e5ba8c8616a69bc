#include "commands/commands.h"

#include <algorithm>

#include "commands/command_table.h"

namespace commands {

namespace {

// What came in of a fixed-length reply, once its command ended with SS_COMP.
template <typename Reply>
std::optional<Reply> FixedReplyOf(const transport::Transport& t, bool answered) {
  if (!answered)
    return std::nullopt;
  return Reply(std::span(t.DataBuffer).template first<Reply::kLength>());
}

}  // namespace

std::optional<InquiryReply> Inquiry(transport::Transport& t, DeviceIndex device,
                                    std::uint8_t allocationLength) {
  return FixedReplyOf<InquiryReply>(t,
                                    SendCommand(t, device, Command::Inquiry, {allocationLength}));
}

bool TestUnitReady(transport::Transport& t, DeviceIndex device) {
  return SendCommand(t, device, Command::TestUnitReady, {});
}

bool StartStopUnit(transport::Transport& t, DeviceIndex device, std::uint8_t startByte,
                   std::uint8_t immediateByte) {
  return SendCommand(t, device, Command::StartStopUnit, {startByte, immediateByte});
}

bool PreventAllowMediumRemoval(transport::Transport& t, DeviceIndex device) {
  return SendCommand(t, device, Command::PreventAllowMediumRemoval, {});
}

std::optional<DriveInfoReply> ReadDriveInfo(transport::Transport& t, DeviceIndex device) {
  return FixedReplyOf<DriveInfoReply>(t, SendCommand(t, device, Command::ReadDriveInfo, {}));
}

std::optional<FlashSizeReply> ReadFlashSize(transport::Transport& t, DeviceIndex device) {
  return FixedReplyOf<FlashSizeReply>(t, SendCommand(t, device, Command::ReadFlashSize, {}));
}

std::optional<DescriptorReply> ReadVendorDescriptor(transport::Transport& t, DeviceIndex device) {
  return FixedReplyOf<DescriptorReply>(t,
                                       SendCommand(t, device, Command::ReadVendorDescriptor, {}));
}

std::optional<VendorBlockReply> ReadVendorBlock(transport::Transport& t, DeviceIndex device,
                                                std::uint32_t length, std::uint16_t block) {
  // A length past the buffer is refused before anything is sent, so the span below stays
  // inside it.
  if (!SendCommand(t, device, Command::ReadVendorBlock, {length, block}))
    return std::nullopt;
  return VendorBlockReply(std::span(t.DataBuffer).first(length));
}

bool CommitFlash(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                 std::uint32_t length, std::uint8_t mode) {
  return SendCommand(t, device, Command::CommitFlash, {address, length, mode});
}

bool ReadBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                     std::uint32_t length) {
  return SendCommand(t, device, Command::ReadBufferChunk, {address, length});
}

bool ReadBufferChunkWhole(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                          std::uint32_t length) {
  if (!ReadBufferChunk(t, device, address, length) || t.ShortRead)
    return false;
  const std::size_t staged = std::min<std::size_t>(length, t.DataBuffer.size());
  std::copy_n(t.DataBuffer.begin(), staged, t.FirstRead.begin());
  t.DataInFill = 0xFF;
  const bool again = ReadBufferChunk(t, device, address, length);
  t.DataInFill = 0x00;
  return again && !t.ShortRead &&
         std::equal(t.FirstRead.begin(), t.FirstRead.begin() + staged, t.DataBuffer.begin());
}

bool WriteBackBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                          std::uint32_t length) {
  return SendCommand(t, device, Command::WriteBufferChunk, {address, length});
}

bool WriteBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                      std::span<const std::uint8_t> bytes) {
  // The staged bytes and the zero stored after them must fit the buffer.
  if (bytes.size() >= t.DataBuffer.size())
    return false;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  transport::CopyBytes(bytes.data(), 0, length, t.DataBuffer.data());
  return SendCommand(t, device, Command::WriteBufferChunk, {address, length});
}

bool FinishFlash(transport::Transport& t, DeviceIndex device) {
  return SendCommand(t, device, Command::FinishFlash, {});
}

}  // namespace commands
