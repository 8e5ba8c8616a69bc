// How one command's result becomes an ASPI completion: the system call's error first, then
// the host adapter's status, then the driver's (its sense flag aside), then the device's status
// byte, then whether the data moved in full (the last two as every manager reads them,
// aspi/core/results.h). The category says what happened; the sense bytes are copied
// separately, in fixed format.
#pragma once

#include <cstdint>
#include <span>

#include "aspi/core/results.h"

namespace aspi::sg {

// What the kernel reported for one command; hostStatus, driverStatus and scsiStatus are the
// fields of the same names in the kernel's header, sense the bytes it wrote.
struct PassthroughResult {
  int error = 0;  // errno of the call that failed, 0 when the command was carried out
  std::uint8_t scsiStatus = 0;
  std::uint16_t hostStatus = 0;
  std::uint16_t driverStatus = 0;
  std::span<const std::uint8_t> sense = {};
  core::Shortfall shortfall = core::Shortfall::None;  // what the residual says did not move
};

core::CommandResult MapResult(const PassthroughResult& result);

}  // namespace aspi::sg
