// A device whose answers a test supplies: a device type, a latency and a responder. Without a
// responder it answers INQUIRY with its identification and completes everything else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "aspi/sim/device.h"

namespace aspi::sim {

struct Identity {
  std::string vendor = "SIMULATE";
  std::string product = "SCRIPTED DEVICE";
  std::string revision = "0001";
};

// Standard 36-byte INQUIRY data: type, removable medium for CD-class devices, and the three
// texts padded with blanks to 8, 16 and 4 characters.
std::array<std::uint8_t, 36> InquiryData(std::uint8_t type, const Identity& identity);

struct Responder {
  std::function<Outcome(const Exchange&)> onCommand;
};

class ScriptedDevice final : public Device {
 public:
  explicit ScriptedDevice(std::uint8_t type, Responder responder = {}, Identity identity = {});

  std::uint8_t Type() const override { return type_; }
  Outcome Execute(const Exchange& exchange) override;
  std::uint64_t LatencyMs(const Exchange&) const override { return latencyMs; }

  std::uint64_t latencyMs = 0;

 private:
  std::uint8_t type_;
  Responder responder_;
  Identity identity_;
};

}  // namespace aspi::sim
