// The commands this system sends, each stated once as a row: the bytes its block starts from,
// where the wrapper's arguments go, the direction and length of its data, whether it programs
// the flash, and the name the simulator's trace and fault rules give it. The command wrappers
// build their blocks from these rows, the managers time a command by its row, and the
// simulated drive recognises a block by them; none of them keeps a list of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "scsi/opcodes.h"

namespace scsi {

// In the order of kCommands.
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

inline constexpr std::size_t kCommandCount = static_cast<std::size_t>(Command::Count);
inline constexpr std::size_t kBlockBytes = 12;

enum class DataDirection : std::uint8_t { None, In, Out };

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
  Command command = Command::Count;
  // How the simulator's trace and fault rules name it.
  const char* name = "";
  std::array<std::uint8_t, kBlockBytes> block{};
  std::array<ArgumentField, kMaxArguments> fields{};
  DataDirection direction = DataDirection::None;
  // The transfer length is either fixed or the whole value of one argument.
  std::uint32_t fixedLength = 0;
  std::uint8_t lengthArgument = kNoLengthArgument;
  // The drive programs its flash: minutes, not seconds.
  bool programsFlash = false;
};

// The leading bytes of an F3h family block.
constexpr std::array<std::uint8_t, kBlockBytes> Vendor(VendorFunction f) {
  return {kVendor, f.subcode, f.function};
}

// Arguments, in the wrappers' order: Inquiry (allocation length); StartStopUnit (byte 4,
// byte 1); ReadVendorBlock (length, block); CommitFlash (address, length, mode);
// ReadBufferChunk and WriteBufferChunk (address, length).
inline constexpr std::array<CommandRow, kCommandCount> kCommands = {{
    {.command = Command::Inquiry,
     .name = "inquiry",
     .block = {kInquiry},
     .fields = {{{0, 4, 1}}},
     .direction = DataDirection::In,
     .fixedLength = 36},
    {.command = Command::TestUnitReady, .name = "test-unit-ready", .block = {kTestUnitReady}},
    {.command = Command::StartStopUnit,
     .name = "start-stop-unit",
     .block = {kStartStopUnit},
     .fields = {{{0, 4, 1}, {1, 1, 1}}}},
    {.command = Command::PreventAllowMediumRemoval,
     .name = "prevent-allow",
     .block = {kPreventAllowMediumRemoval, 0, 0, 0, 0x01}},
    {.command = Command::ReadDriveInfo,
     .name = "drive-info",
     .block = Vendor(kReadDriveInfo),
     .direction = DataDirection::In,
     .fixedLength = 84},
    {.command = Command::ReadFlashSize,
     .name = "flash-size",
     .block = Vendor(kReadFlashSize),
     .direction = DataDirection::In,
     .fixedLength = 4},
    // Its allocation length sits where ReadVendorBlock's low length byte does.
    {.command = Command::ReadVendorDescriptor,
     .name = "descriptor",
     .block = {kVendor, kReadVendorDescriptor.subcode, kReadVendorDescriptor.function, 0, 0, 0, 0,
               0, 0x32},
     .direction = DataDirection::In,
     .fixedLength = 50},
    {.command = Command::ReadVendorBlock,
     .name = "vendor-block",
     .block = Vendor(kReadVendorBlock),
     .fields = {{{1, 5, 2}, {0, 7, 2}}},
     .direction = DataDirection::In,
     .lengthArgument = 0},
    {.command = Command::CommitFlash,
     .name = "commit",
     .block = Vendor(kCommitFlash),
     .fields = {{{2, 3, 1}, {0, 4, 4}, {1, 8, 4}}},
     .programsFlash = true},
    {.command = Command::ReadBufferChunk,
     .name = "read-buffer",
     .block = Vendor(kReadBufferChunk),
     .fields = {{{0, 4, 4}, {1, 8, 2}}},
     .direction = DataDirection::In,
     .lengthArgument = 1},
    {.command = Command::WriteBufferChunk,
     .name = "write-buffer",
     .block = Vendor(kWriteBufferChunk),
     .fields = {{{0, 4, 4}, {1, 8, 2}}},
     .direction = DataDirection::Out,
     .lengthArgument = 1},
    {.command = Command::FinishFlash,
     .name = "finish",
     .block = Vendor(kFinishFlash),
     .programsFlash = true},
}};

constexpr bool InTableOrder() {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (kCommands[i].command != static_cast<Command>(i)) {
      return false;
    }
  }
  return true;
}
static_assert(InTableOrder(), "kCommands is indexed by Command");

constexpr const CommandRow& RowOf(Command command) {
  return kCommands[static_cast<std::size_t>(command)];
}

// Which of our commands a block is: by its operation code, and in the F3h family by the
// sub-code and function beside it. Nothing for any other block, or one too short to say.
constexpr std::optional<Command> CommandOf(std::span<const std::uint8_t> cdb) {
  if (cdb.empty()) {
    return std::nullopt;
  }
  const std::size_t lead = cdb[0] == kVendor ? 3 : 1;
  if (cdb.size() < lead) {
    return std::nullopt;
  }
  for (const CommandRow& row : kCommands) {
    bool same = true;
    for (std::size_t i = 0; i < lead; ++i) {
      same = same && row.block[i] == cdb[i];
    }
    if (same) {
      return row.command;
    }
  }
  return std::nullopt;
}

}  // namespace scsi
