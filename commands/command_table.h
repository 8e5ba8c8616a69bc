// The command set as data: each command is one row (fixed block bytes, where each argument
// goes, direction, transfer length), and one function turns any row and its arguments into
// the request.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "aspi/abi.h"
#include "scsi/opcodes.h"
#include "transport/transport.h"

namespace commands {

enum class Command : std::uint8_t {
  Inquiry,
  TestUnitReady,
  StartStopUnit,
  PreventAllowMediumRemoval,
  ReadDriveInfo,
  ReadFlashSize,
  ReadVendorDescriptor,
  ReadVendorBlock,
  CommitFlash,
  ReadBufferChunk,
  WriteBufferChunk,
  FinishFlash,
  Count,
};

inline constexpr std::size_t kMaxArguments = 3;
using Arguments = std::array<std::uint32_t, kMaxArguments>;

// One argument's place in the block: `width` bytes from `offset`, most significant first,
// taking the low bits of the argument. Width 0 marks an unused place.
struct ArgumentField {
  std::uint8_t argument = 0;
  std::uint8_t offset = 0;
  std::uint8_t width = 0;
};

inline constexpr std::uint8_t kNoLengthArgument = 0xFF;

struct CommandRow {
  std::array<std::uint8_t, transport::kCdbLength> block{};
  std::array<ArgumentField, kMaxArguments> fields{};
  std::uint8_t direction = 0;
  // The transfer length is either fixed or the whole value of one argument.
  std::uint32_t fixedLength = 0;
  std::uint8_t lengthArgument = kNoLengthArgument;
};

// The leading bytes of an F3h family block.
constexpr std::array<std::uint8_t, transport::kCdbLength> Vendor(scsi::VendorFunction f) {
  return {scsi::kVendor, f.subcode, f.function};
}

inline constexpr std::uint8_t kIn = aspi::SRB_DIR_IN;
inline constexpr std::uint8_t kOut = aspi::SRB_DIR_OUT;
inline constexpr std::uint8_t kNoData = 0;

// Arguments, in the wrappers' order: Inquiry (allocation length); StartStopUnit (byte 4,
// byte 1); ReadVendorBlock (length, block); CommitFlash (address, length, mode);
// ReadBufferChunk and WriteBufferChunk (address, length).
inline constexpr std::array<CommandRow, static_cast<std::size_t>(Command::Count)> kCommandTable = {{
    // Inquiry
    {.block = {scsi::kInquiry}, .fields = {{{0, 4, 1}}}, .direction = kIn, .fixedLength = 36},
    // TestUnitReady
    {.block = {scsi::kTestUnitReady}, .direction = kNoData},
    // StartStopUnit
    {.block = {scsi::kStartStopUnit}, .fields = {{{0, 4, 1}, {1, 1, 1}}}, .direction = kNoData},
    // PreventAllowMediumRemoval
    {.block = {scsi::kPreventAllowMediumRemoval, 0, 0, 0, 0x01}, .direction = kNoData},
    // ReadDriveInfo
    {.block = Vendor(scsi::kReadDriveInfo), .direction = kIn, .fixedLength = 84},
    // ReadFlashSize
    {.block = Vendor(scsi::kReadFlashSize), .direction = kIn, .fixedLength = 4},
    // ReadVendorDescriptor: its allocation length sits where ReadVendorBlock's low length byte
    // does.
    {.block = {scsi::kVendor, scsi::kReadVendorDescriptor.subcode,
               scsi::kReadVendorDescriptor.function, 0, 0, 0, 0, 0, 0x32},
     .direction = kIn,
     .fixedLength = 50},
    // ReadVendorBlock
    {.block = Vendor(scsi::kReadVendorBlock),
     .fields = {{{1, 5, 2}, {0, 7, 2}}},
     .direction = kIn,
     .lengthArgument = 0},
    // CommitFlash
    {.block = Vendor(scsi::kCommitFlash),
     .fields = {{{2, 3, 1}, {0, 4, 4}, {1, 8, 4}}},
     .direction = kNoData},
    // ReadBufferChunk
    {.block = Vendor(scsi::kReadBufferChunk),
     .fields = {{{0, 4, 4}, {1, 8, 2}}},
     .direction = kIn,
     .lengthArgument = 1},
    // WriteBufferChunk
    {.block = Vendor(scsi::kWriteBufferChunk),
     .fields = {{{0, 4, 4}, {1, 8, 2}}},
     .direction = kOut,
     .lengthArgument = 1},
    // FinishFlash
    {.block = Vendor(scsi::kFinishFlash), .direction = kNoData},
}};

// Prepares the request, sets direction, transfer length and block from the row, and executes
// the request at the device. A transfer longer than DataBuffer is not sent: the result is
// false and the request is left untouched.
bool SendCommand(transport::Transport& t, transport::DeviceIndex device, Command command,
                 const Arguments& arguments);

}  // namespace commands
