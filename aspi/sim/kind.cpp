#include "aspi/sim/kind.h"

#include <array>
#include <cstddef>

namespace aspi::sim {
namespace {

struct StandardRow {
  std::uint8_t opcode;
  CommandKind kind;
};

constexpr std::array<StandardRow, 4> kStandard{{
    {kOpTestUnitReady, CommandKind::TestUnitReady},
    {kOpInquiry, CommandKind::Inquiry},
    {kOpStartStopUnit, CommandKind::StartStopUnit},
    {kOpPreventAllow, CommandKind::PreventAllowMediumRemoval},
}};

struct VendorRow {
  scsi::VendorFunction function;
  CommandKind kind;
};

constexpr std::array<VendorRow, 8> kVendor{{
    {scsi::kReadDriveInfo, CommandKind::ReadDriveInfo},
    {scsi::kReadFlashSize, CommandKind::ReadFlashSize},
    {scsi::kReadVendorDescriptor, CommandKind::ReadVendorDescriptor},
    {scsi::kReadVendorBlock, CommandKind::ReadVendorBlock},
    {scsi::kCommitFlash, CommandKind::CommitFlash},
    {scsi::kReadBufferChunk, CommandKind::ReadBufferChunk},
    {scsi::kWriteBufferChunk, CommandKind::WriteBufferChunk},
    {scsi::kFinishFlash, CommandKind::FinishFlash},
}};

struct NameRow {
  CommandKind kind;
  const char* name;
};

constexpr std::array<NameRow, 14> kNames{{
    {CommandKind::Any, "any"},
    {CommandKind::Inquiry, "inquiry"},
    {CommandKind::TestUnitReady, "test-unit-ready"},
    {CommandKind::StartStopUnit, "start-stop-unit"},
    {CommandKind::PreventAllowMediumRemoval, "prevent-allow"},
    {CommandKind::ReadDriveInfo, "drive-info"},
    {CommandKind::ReadFlashSize, "flash-size"},
    {CommandKind::ReadVendorDescriptor, "descriptor"},
    {CommandKind::ReadVendorBlock, "vendor-block"},
    {CommandKind::CommitFlash, "commit"},
    {CommandKind::ReadBufferChunk, "read-buffer"},
    {CommandKind::WriteBufferChunk, "write-buffer"},
    {CommandKind::FinishFlash, "finish"},
    {CommandKind::Other, "other"},
}};

}  // namespace

CommandKind KindOf(std::span<const std::uint8_t> cdb) {
  if (cdb.empty()) {
    return CommandKind::Other;
  }
  if (cdb[0] == kOpVendor) {
    if (cdb.size() < 3) {
      return CommandKind::Other;
    }
    for (const VendorRow& row : kVendor) {
      if (row.function == scsi::VendorFunction{cdb[1], cdb[2]}) {
        return row.kind;
      }
    }
    return CommandKind::Other;
  }
  for (const StandardRow& row : kStandard) {
    if (row.opcode == cdb[0]) {
      return row.kind;
    }
  }
  return CommandKind::Other;
}

const char* KindName(CommandKind kind) {
  for (const NameRow& row : kNames) {
    if (row.kind == kind) {
      return row.name;
    }
  }
  return "other";
}

}  // namespace aspi::sim
