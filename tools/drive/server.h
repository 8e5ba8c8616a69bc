// One simulated drive behind a command ring or a USB function: turns each command the kernel
// passes into the drive model's exchange, applies the bus's fault rules as the in-process
// manager does, takes the command's time for real, and records the request in the simulator's
// trace format.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "aspi/sim/device.h"
#include "aspi/sim/fault.h"
#include "aspi/sim/trace.h"
#include "tools/drive/command_loop.h"
#include "tools/drive/ring.h"

namespace drive_server {

// What all served drives share: the fault rules (counted across the bus, as in-process), the
// trace, and the start of the run that trace times count from.
struct Shared {
  std::mutex mutex;
  aspi::sim::FaultPlan faults;
  std::function<void(const aspi::sim::TraceEntry&)> trace;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // Whether commands take their latency and programming time for real.
  bool realTime = true;
  // Called once a command has programmed a drive's flash, before its answer goes back; the
  // answer goes when it returns. Unset, nothing waits.
  std::function<void()> holdProgrammed;
};

class DriveServer final : public RingHandler, public CommandAnswerer {
 public:
  DriveServer(aspi::sim::Device& device, std::uint8_t adapter, std::uint8_t target, Shared& shared);

  // A command from the ring, which says nothing of the direction: the operation names it.
  RingReply Handle(const RingRequest& request) override;
  // A command whose direction the transport says (a USB command wrapper does).
  RingReply Answer(std::span<const std::uint8_t> block, aspi::sim::Direction direction,
                   std::span<std::uint8_t> data) override;

 private:
  aspi::sim::Device& device_;
  const std::uint8_t adapter_;
  const std::uint8_t target_;
  Shared& shared_;
};

// The direction a command moves its data in, as the drive model expects it: the ring does not
// say, so the operation names it. A command the drives do not know moves its data to the
// initiator (the kernel's probes are reads).
aspi::sim::Direction DirectionFor(aspi::sim::CommandKind kind, std::size_t length);

}  // namespace drive_server
