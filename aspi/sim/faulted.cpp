#include "aspi/sim/faulted.h"

#include "aspi/sim/exchange.h"

namespace aspi::sim {

FaultedOutcome ExecuteUnderFault(Device& device, std::span<const std::uint8_t> cdb,
                                 Direction direction, std::span<std::uint8_t> data,
                                 const std::optional<Fault>& fault) {
  // A short data-in or a partly taken data-out is the device's own answer, cut short; it
  // changes nothing of a command that moves no data that way.
  const bool shortIn = fault && fault->action == FaultAction::ShortDataIn;
  const bool partOut = fault && fault->action == FaultAction::PartialDataOut;
  if (fault && !shortIn && !partOut) {
    if (fault->action == FaultAction::CheckCondition) {
      return {Exchange::Error(fault->sense), true};
    }
    Outcome outcome;
    outcome.status = fault->status;
    return {outcome, true};
  }
  const bool cutIn = shortIn && direction == Direction::In;
  const bool cutOut = partOut && direction == Direction::Out;
  const std::uint32_t limit = cutIn    ? fault->dataInBytes
                              : cutOut ? fault->dataOutBytes
                                       : Exchange::kWholeTransfer;
  const Exchange exchange(cdb, direction, data, limit);
  return {device.Execute(exchange), cutIn || cutOut};
}

}  // namespace aspi::sim
