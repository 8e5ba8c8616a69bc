#include "aspi/core/refusals.h"

#include <array>

namespace aspi::core {
namespace {

struct Checked {
  const SRB_ExecSCSICmd& request;
  const BusView& bus;
  std::uint32_t maxTransfer;
};

struct Rule {
  bool (*breaks)(const Checked&);
  std::uint8_t status;
};

constexpr std::uint8_t kBothDirections = SRB_DIR_IN | SRB_DIR_OUT;

constexpr std::array<Rule, 7> kRules{{
    {[](const Checked& c) { return c.request.SRB_HaId >= c.bus.AdapterCount(); }, SS_INVALID_HA},
    {[](const Checked& c) {
       return c.request.SRB_Lun != 0 ||
              !c.bus.DeviceType(c.request.SRB_HaId, c.request.SRB_Target).has_value();
     },
     SS_NO_DEVICE},
    {[](const Checked& c) { return (c.request.SRB_Flags & kBothDirections) == kBothDirections; },
     SS_INVALID_CMD},
    // Completion is found by polling; a request that asks to be told otherwise is refused.
    {[](const Checked& c) { return (c.request.SRB_Flags & (SRB_POSTING | SRB_EVENT_NOTIFY)) != 0; },
     SS_INVALID_CMD},
    {[](const Checked& c) { return c.request.SRB_CDBLen == 0 || c.request.SRB_CDBLen > kCdbBytes; },
     SS_INVALID_CMD},
    {[](const Checked& c) {
       return c.request.SRB_BufLen != 0 && c.request.SRB_BufPointer == nullptr;
     },
     SS_INVALID_CMD},
    {[](const Checked& c) { return c.maxTransfer != 0 && c.request.SRB_BufLen > c.maxTransfer; },
     SS_INVALID_CMD},
}};

}  // namespace

std::uint8_t RefusalOf(const SRB_ExecSCSICmd& request, const BusView& bus,
                       std::uint32_t maxTransfer) {
  const Checked checked{request, bus, maxTransfer};
  for (const Rule& rule : kRules) {
    if (rule.breaks(checked)) {
      return rule.status;
    }
  }
  return SS_PENDING;
}

}  // namespace aspi::core
