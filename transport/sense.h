// The sense codes that the client tests, and how they are read from SenseCopy. A drive answers
// a failed command with fixed-format sense data: the sense key in the low four bits of byte 2
// (flag bits above it), the additional sense code (ASC) in byte 12 and its qualifier (ASCQ) in
// byte 13. The workflow reads no sense from the transport: each command hands its own over in
// its outcome (commands/outcome.h). Tools that drive the transport by hand read it here.
#pragma once

#include <array>
#include <cstdint>

#include "scsi/sense.h"
#include "transport/transport.h"

namespace transport {

// The codes the client tests (scsi/sense.h states them all).
using scsi::kBecomingReady;
using scsi::kInvalidFieldInCdb;
using scsi::kMediumNotPresent;
using scsi::kPowerOnReset;
using scsi::kUnitAttention;
using scsi::SenseCode;

// The last command's sense code: key (byte 2, low four bits), ASC and ASCQ.
inline SenseCode LastSense(const Transport& t) {
  return {static_cast<std::uint8_t>(std::get<2>(t.SenseCopy) & 0x0F), std::get<12>(t.SenseCopy),
          std::get<13>(t.SenseCopy)};
}

// The last command's byte 2 whole: the sense key with the flag bits (filemark, end of medium,
// incorrect length) above it.
inline std::uint8_t LastSenseKeyByte(const Transport& t) {
  return std::get<2>(t.SenseCopy);
}

}  // namespace transport
