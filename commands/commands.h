// One wrapper per drive command: the four standard commands and the eight functions of the
// vendor-unique F3h family. Each goes to the device it is given as a 12-byte command block
// through the transport's one request. A command whose answer the caller reads returns that
// answer as a value, copied out of the transport's buffer once the request ended with SS_COMP;
// the others return whether it did. A failed command leaves its sense bytes in SenseCopy, read
// through transport/sense.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "commands/replies.h"
#include "transport/transport.h"

namespace commands {

using transport::DeviceIndex;

std::optional<InquiryReply> Inquiry(transport::Transport& t, DeviceIndex device,
                                    std::uint8_t allocationLength);
bool TestUnitReady(transport::Transport& t, DeviceIndex device);
// startByte fills byte 4 (Start, LoEj), immediateByte byte 1 (Immed).
bool StartStopUnit(transport::Transport& t, DeviceIndex device, std::uint8_t startByte,
                   std::uint8_t immediateByte);
// Prevents removal; there is no call that allows it again.
bool PreventAllowMediumRemoval(transport::Transport& t, DeviceIndex device);

std::optional<DriveInfoReply> ReadDriveInfo(transport::Transport& t, DeviceIndex device);
std::optional<FlashSizeReply> ReadFlashSize(transport::Transport& t, DeviceIndex device);
std::optional<DescriptorReply> ReadVendorDescriptor(transport::Transport& t, DeviceIndex device);
// The whole length goes to the transfer, its low 16 bits to the command block. A length
// larger than the transport's buffer is not sent and returns none.
std::optional<VendorBlockReply> ReadVendorBlock(transport::Transport& t, DeviceIndex device,
                                                std::uint32_t length, std::uint16_t block);
bool CommitFlash(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                 std::uint32_t length, std::uint8_t mode);
// Reads length bytes of the drive's buffer from address and keeps them staged in the
// transport, for WriteBackBufferChunk to send back; nothing above commands/ reads them.
bool ReadBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                     std::uint32_t length);
// ReadBufferChunk for bytes that go back to the drive, which must be every byte it holds: read
// twice, the staging bytes set to 00h before the first read and to FFh before the second. A
// byte the drive did not send keeps the fill and so differs between the two, whether or not
// the manager could tell that the transfer was short (libata's ATAPI path has no residual).
// True when both reads succeed, neither is flagged short and every byte agrees; the bytes are
// then staged for WriteBackBufferChunk.
bool ReadBufferChunkWhole(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                          std::uint32_t length);
// Sends to address the length bytes that the last ReadBufferChunk left staged, as they came.
bool WriteBackBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                          std::uint32_t length);
// Stages the bytes, with a zero after them, and sends them to address of the drive's buffer.
// Bytes that with their zero would not fit the transport's buffer are not sent: false.
bool WriteBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                      std::span<const std::uint8_t> bytes);
bool FinishFlash(transport::Transport& t, DeviceIndex device);

}  // namespace commands
