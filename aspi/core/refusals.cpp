#include "aspi/core/refusals.h"

#include <tuple>

namespace aspi::core {
namespace {

struct Checked {
  const SRB_ExecSCSICmd& request;
  const BusView& bus;
  std::uint32_t maxTransfer;
};

// Each rule keeps its own test's type, so that the compiler sees every test at the one place
// that runs the table: checking a request, done for every command, calls nothing.
template <typename Test>
struct Rule {
  Test breaks;
  std::uint8_t status;
};
template <typename Test>
Rule(Test, std::uint8_t) -> Rule<Test>;

constexpr std::uint8_t kBothDirections = SRB_DIR_IN | SRB_DIR_OUT;

constexpr std::tuple kRules{
    Rule{[](const Checked& c) { return c.request.SRB_HaId >= c.bus.AdapterCount(); },
         SS_INVALID_HA},
    Rule{[](const Checked& c) {
           return c.request.SRB_Lun != 0 ||
                  !c.bus.DeviceType(c.request.SRB_HaId, c.request.SRB_Target).has_value();
         },
         SS_NO_DEVICE},
    Rule{
        [](const Checked& c) { return (c.request.SRB_Flags & kBothDirections) == kBothDirections; },
        SS_INVALID_CMD},
    // Completion is found by polling; a request that asks to be told otherwise is refused.
    Rule{[](const Checked& c) {
           return (c.request.SRB_Flags & (SRB_POSTING | SRB_EVENT_NOTIFY)) != 0;
         },
         SS_INVALID_CMD},
    Rule{[](const Checked& c) {
           return c.request.SRB_CDBLen == 0 || c.request.SRB_CDBLen > kCdbBytes;
         },
         SS_INVALID_CMD},
    Rule{[](const Checked& c) {
           return c.request.SRB_BufLen != 0 && c.request.SRB_BufPointer == nullptr;
         },
         SS_INVALID_CMD},
    Rule{
        [](const Checked& c) { return c.maxTransfer != 0 && c.request.SRB_BufLen > c.maxTransfer; },
        SS_INVALID_CMD},
};

}  // namespace

std::uint8_t RefusalOf(const SRB_ExecSCSICmd& request, const BusView& bus,
                       std::uint32_t maxTransfer) {
  const Checked checked{request, bus, maxTransfer};
  std::uint8_t status = SS_PENDING;
  std::apply(
      [&](const auto&... rule) {
        static_cast<void>(((rule.breaks(checked) && (status = rule.status, true)) || ...));
      },
      kRules);
  return status;
}

}  // namespace aspi::core
