// One wrapper per drive command: the four standard commands and the eight functions of the
// vendor-unique F3h family. Each addresses the drive at CurrentDeviceIndex, goes out as a
// 12-byte command block through the transport's one request, and returns true when the
// request ended with SS_COMP. Responses stay in DataBuffer and the sense bytes in SenseCopy
// for the caller to read before its next command, through commands/replies.h and
// transport/sense.h.
#pragma once

#include <cstdint>

#include "transport/transport.h"

namespace commands {

// What the commit may touch of the window: the progress bar's position.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void SetPosition(int position) = 0;
};

bool Inquiry(transport::Transport& t, std::uint8_t allocationLength);
bool TestUnitReady(transport::Transport& t);
// startByte fills byte 4 (Start, LoEj), immediateByte byte 1 (Immed).
bool StartStopUnit(transport::Transport& t, std::uint8_t startByte, std::uint8_t immediateByte);
// Prevents removal; there is no call that allows it again.
bool PreventAllowMediumRemoval(transport::Transport& t);

bool ReadDriveInfo(transport::Transport& t);
bool ReadFlashSize(transport::Transport& t);
bool ReadVendorDescriptor(transport::Transport& t);
// The whole length goes to the transfer, its low 16 bits to the command block. A length
// larger than DataBuffer is not sent and returns false.
bool ReadVendorBlock(transport::Transport& t, std::uint32_t length, std::uint16_t block);
// Moves the progress bar to 45 once the command block is complete, before the command goes
// out, whatever its outcome.
bool CommitFlash(transport::Transport& t, ProgressSink& progress, std::uint32_t address,
                 std::uint32_t length, std::uint8_t mode);
bool ReadBufferChunk(transport::Transport& t, std::uint32_t address, std::uint32_t length);
// Sends DataBuffer bytes 0 .. length - 1, which the caller has placed there.
bool WriteBufferChunk(transport::Transport& t, std::uint32_t address, std::uint32_t length);
bool FinishFlash(transport::Transport& t);

}  // namespace commands
