// The rules an execute request must pass before a manager takes it on, in the order they are
// checked: the first rule it breaks gives the answer.
#pragma once

#include <cstdint>

#include "aspi/abi.h"
#include "aspi/core/bus_view.h"

namespace aspi::core {

// The status a request is refused with, or SS_PENDING when it passes every rule. A
// maxTransfer of 0 sets no limit on the transfer length.
std::uint8_t RefusalOf(const SRB_ExecSCSICmd& request, const BusView& bus,
                       std::uint32_t maxTransfer);

}  // namespace aspi::core
