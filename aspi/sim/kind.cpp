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
  std::uint8_t subcode;
  std::uint8_t function;
  CommandKind kind;
};

constexpr std::array<VendorRow, 8> kVendor{{
    {0x0E, 0x02, CommandKind::ReadDriveInfo},
    {0x0E, 0x10, CommandKind::ReadFlashSize},
    {0x0F, 0x00, CommandKind::ReadVendorDescriptor},
    {0x0F, 0x02, CommandKind::ReadVendorBlock},
    {0x0F, 0x80, CommandKind::CommitFlash},
    {0x0F, 0x81, CommandKind::ReadBufferChunk},
    {0x0F, 0x82, CommandKind::WriteBufferChunk},
    {0x0F, 0x83, CommandKind::FinishFlash},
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
      if (row.subcode == cdb[1] && row.function == cdb[2]) {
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
