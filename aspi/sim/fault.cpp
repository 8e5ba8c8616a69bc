/*
 * Builds fault rules and matches commands against them. Each builder fills one Fault through a
 * shared helper and sets only the field its action needs. FaultPlan keeps a count of matching
 * commands per rule. On each Match it advances every rule that applies, then returns the first
 * that fires. Rules counted from a reset restart their count whenever the device's reset total
 * differs from the one they last saw.
 */
#include "aspi/sim/fault.h"

namespace aspi::sim {

namespace {
Fault Rule(CommandKind kind, std::uint32_t occurrence, FaultAction action) {
  Fault fault;
  fault.kind = kind;
  fault.occurrence = occurrence;
  fault.action = action;
  return fault;
}
}  // namespace

Fault FailWithSense(CommandKind kind, std::uint32_t occurrence, Sense sense) {
  Fault fault = Rule(kind, occurrence, FaultAction::CheckCondition);
  fault.sense = sense;
  return fault;
}

Fault FailWithStatus(CommandKind kind, std::uint32_t occurrence, std::uint8_t status) {
  Fault fault = Rule(kind, occurrence, FaultAction::Status);
  fault.status = status;
  return fault;
}

Fault NeverComplete(CommandKind kind, std::uint32_t occurrence) {
  return Rule(kind, occurrence, FaultAction::NeverComplete);
}

Fault GoodWithBytes(CommandKind kind, std::uint32_t occurrence, std::uint32_t bytes) {
  Fault fault = Rule(kind, occurrence, FaultAction::ShortDataIn);
  fault.dataInBytes = bytes;
  return fault;
}

Fault TakesBytes(CommandKind kind, std::uint32_t occurrence, std::uint32_t bytes) {
  Fault fault = Rule(kind, occurrence, FaultAction::PartialDataOut);
  fault.dataOutBytes = bytes;
  return fault;
}

void FaultPlan::Add(const Fault& fault) {
  // A new rule starts with no commands seen and no reset total recorded.
  rules_.push_back({fault, 0, 0});
}

void FaultPlan::Clear() {
  rules_.clear();
  // Clearing the rules also clears the total of fired rules.
  fired_ = 0;
}

std::optional<Fault> FaultPlan::Match(CommandKind kind, std::uint8_t adapter, std::uint8_t target,
                                      std::uint32_t deviceResets) {
  std::optional<Fault> firing;
  for (Rule& rule : rules_) {
    const Fault& f = rule.fault;
    if ((f.kind != CommandKind::Any && f.kind != kind) || (f.adapter && *f.adapter != adapter) ||
        (f.target && *f.target != target)) {
      continue;
    }
    // Counting from a reset starts with the device's first reset, not at power-on.
    if (f.sinceReset && deviceResets == 0) {
      continue;
    }
    // Example: a sinceReset rule for occurrence 2 on a device with 1 reset counts 1, then 2 and
    // fires. After the device's second reset its count restarts at 1.
    if (f.sinceReset && rule.resetsAtCount != deviceResets) {
      rule.resetsAtCount = deviceResets;
      rule.seen = 0;
    }
    ++rule.seen;
    const bool fires =
        f.occurrence == 0 || rule.seen == f.occurrence || (f.andLater && rule.seen > f.occurrence);
    // Rules after the first firing one still count this command, so their occurrences keep pace
    // with the command stream. Only the first firing rule is returned and added to fired_.
    if (fires && !firing) {
      firing = f;
      ++fired_;
    }
  }
  return firing;
}

}  // namespace aspi::sim
