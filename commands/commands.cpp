#include "commands/commands.h"

#include "commands/command_table.h"

namespace commands {

bool Inquiry(transport::Transport& t, std::uint8_t allocationLength) {
  return SendCommand(t, Command::Inquiry, {allocationLength});
}

bool TestUnitReady(transport::Transport& t) {
  return SendCommand(t, Command::TestUnitReady, {});
}

bool StartStopUnit(transport::Transport& t, std::uint8_t startByte, std::uint8_t immediateByte) {
  return SendCommand(t, Command::StartStopUnit, {startByte, immediateByte});
}

bool PreventAllowMediumRemoval(transport::Transport& t) {
  return SendCommand(t, Command::PreventAllowMediumRemoval, {});
}

bool ReadDriveInfo(transport::Transport& t) {
  return SendCommand(t, Command::ReadDriveInfo, {});
}

bool ReadFlashSize(transport::Transport& t) {
  return SendCommand(t, Command::ReadFlashSize, {});
}

bool ReadVendorDescriptor(transport::Transport& t) {
  return SendCommand(t, Command::ReadVendorDescriptor, {});
}

bool ReadVendorBlock(transport::Transport& t, std::uint32_t length, std::uint16_t block) {
  return SendCommand(t, Command::ReadVendorBlock, {length, block});
}

bool CommitFlash(transport::Transport& t, ProgressSink& progress, std::uint32_t address,
                 std::uint32_t length, std::uint8_t mode) {
  return SendCommand(t, Command::CommitFlash, {address, length, mode}, &progress);
}

bool ReadBufferChunk(transport::Transport& t, std::uint32_t address, std::uint32_t length) {
  return SendCommand(t, Command::ReadBufferChunk, {address, length});
}

bool WriteBufferChunk(transport::Transport& t, std::uint32_t address, std::uint32_t length) {
  return SendCommand(t, Command::WriteBufferChunk, {address, length});
}

bool FinishFlash(transport::Transport& t) {
  return SendCommand(t, Command::FinishFlash, {});
}

}  // namespace commands
