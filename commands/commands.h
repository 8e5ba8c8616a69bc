// One wrapper per drive command: the four standard commands and the eight functions of the
// vendor-unique F3h family. Each goes to the device it is given as a 12-byte command block
// through the transport's one request, and returns the outcome of its call as a value
// (commands/outcome.h): for a command whose answer the caller reads, that answer, copied out
// of the transport's buffer once the drive answered; for a failed one, how it ended and its
// sense.
#pragma once

#include <cstdint>
#include <span>

#include "commands/outcome.h"
#include "commands/replies.h"
#include "transport/transport.h"

namespace commands {

using transport::DeviceIndex;

Outcome<InquiryReply> Inquiry(transport::Transport& t, DeviceIndex device,
                              std::uint8_t allocationLength);
Outcome<> TestUnitReady(transport::Transport& t, DeviceIndex device);
// startByte fills byte 4 (Start, LoEj), immediateByte byte 1 (Immed).
Outcome<> StartStopUnit(transport::Transport& t, DeviceIndex device, std::uint8_t startByte,
                        std::uint8_t immediateByte);
// Prevents removal; there is no call that allows it again.
Outcome<> PreventAllowMediumRemoval(transport::Transport& t, DeviceIndex device);

Outcome<DriveInfoReply> ReadDriveInfo(transport::Transport& t, DeviceIndex device);
Outcome<FlashSizeReply> ReadFlashSize(transport::Transport& t, DeviceIndex device);
Outcome<DescriptorReply> ReadVendorDescriptor(transport::Transport& t, DeviceIndex device);
// The whole length goes to the transfer, its low 16 bits to the command block. A length
// larger than the transport's buffer is not sent.
Outcome<VendorBlockReply> ReadVendorBlock(transport::Transport& t, DeviceIndex device,
                                          std::uint32_t length, std::uint16_t block);
Outcome<> CommitFlash(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                      std::uint32_t length, std::uint8_t mode);
// Reads length bytes of the drive's buffer from address and keeps them staged in the
// transport, for WriteBackBufferChunk to send back; nothing above commands/ reads them.
Outcome<> ReadBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                          std::uint32_t length);
// ReadBufferChunk for bytes that go back to the drive, which must be every byte it holds: read
// twice, the staging bytes set to 00h before the first read and to FFh before the second. A
// byte the drive did not send keeps the fill and so differs between the two, whether or not
// the manager could tell that the transfer was short (libata's ATAPI path has no residual).
// Good when both reads are answered whole and every byte agrees; the bytes are then staged for
// WriteBackBufferChunk. Short when either read is flagged short or a byte differs between the
// two: such bytes must not go back.
Outcome<> ReadBufferChunkWhole(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                               std::uint32_t length);
// Sends to address the length bytes that the last ReadBufferChunk left staged, as they came.
Outcome<> WriteBackBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                               std::uint32_t length);
// Stages the bytes, with a zero after them, and sends them to address of the drive's buffer.
// Bytes that with their zero would not fit the transport's buffer are not sent.
Outcome<> WriteBufferChunk(transport::Transport& t, DeviceIndex device, std::uint32_t address,
                           std::span<const std::uint8_t> bytes);
Outcome<> FinishFlash(transport::Transport& t, DeviceIndex device);

}  // namespace commands
