// Injected failures: "the n-th command of this kind on this device fails this way", or every
// one of them, or the n-th and every later one, counted from the start or from the device's
// last reset.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "aspi/sim/types.h"

namespace aspi::sim {

enum class FaultAction : std::uint8_t {
  CheckCondition,  // the command fails with the given sense
  Status,          // the request ends with the given status and no sense
  NeverComplete,   // the request stays pending until the host aborts it
  ShortDataIn,     // the device answers as it would, but a data-in moves only its first bytes
  PartialDataOut,  // the device answers as it would, but takes only the first bytes sent
};

struct Fault {
  CommandKind kind = CommandKind::Any;
  // Which matching command fails, from 1; 0 means every one.
  std::uint32_t occurrence = 1;
  // The occurrence and every later matching command: a device that keeps failing once it has
  // begun to.
  bool andLater = false;
  // Count from the device's last reset instead of from the start; such a rule does not fire
  // before the device's first reset.
  bool sinceReset = false;
  // Only this device; any device when unset.
  std::optional<std::uint8_t> adapter;
  std::optional<std::uint8_t> target;
  FaultAction action = FaultAction::CheckCondition;
  Sense sense{};
  std::uint8_t status = SS_ERR;
  // How many bytes a short data-in moves, and how many of a data-out the device takes.
  std::uint32_t dataInBytes = 0;
  std::uint32_t dataOutBytes = 0;
  // A short data-in reported as the whole transfer, as a system without a residual for it
  // (libata's ATAPI path) reports it: no adapter status tells the host.
  bool noResidual = false;
};

// The common rules; the returned value can be narrowed further (sinceReset, adapter, target).
Fault FailWithSense(CommandKind kind, std::uint32_t occurrence, Sense sense);
Fault FailWithStatus(CommandKind kind, std::uint32_t occurrence, std::uint8_t status);
Fault NeverComplete(CommandKind kind, std::uint32_t occurrence);
// Good status, with only the first `bytes` bytes of a data-in moved to the host.
Fault GoodWithBytes(CommandKind kind, std::uint32_t occurrence, std::uint32_t bytes);
// Good status, with only the first `bytes` bytes of a data-out taken by the device.
Fault TakesBytes(CommandKind kind, std::uint32_t occurrence, std::uint32_t bytes);

// The rules with their counters. Not thread-safe: the manager calls it under its own order.
class FaultPlan {
 public:
  void Add(const Fault& fault);
  void Clear();
  // The first rule that fires for this command, if any. Every matching rule counts the command.
  std::optional<Fault> Match(CommandKind kind, std::uint8_t adapter, std::uint8_t target,
                             std::uint32_t deviceResets);
  // Matching rules that have fired so far.
  std::uint32_t fired() const { return fired_; }

 private:
  struct Rule {
    Fault fault;
    std::uint32_t seen = 0;
    std::uint32_t resetsAtCount = 0;
  };
  std::vector<Rule> rules_;
  std::uint32_t fired_ = 0;
};

}  // namespace aspi::sim
