#include "tools/drive/server.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <thread>

#include "aspi/sim/crc32.h"
#include "aspi/sim/exchange.h"
#include "aspi/sim/faulted.h"
#include "aspi/sim/kind.h"

namespace drive_server {
namespace {

using aspi::sim::CommandKind;
using aspi::sim::Direction;
using aspi::sim::Exchange;
using aspi::sim::Fault;
using aspi::sim::FaultAction;
using aspi::sim::Outcome;

constexpr std::size_t kBlockBytes = 12;

}  // namespace

Direction DirectionFor(CommandKind kind, std::size_t length) {
  if (length == 0) {
    return Direction::None;
  }
  const std::optional<scsi::Command> command = kind.command();
  return command ? aspi::sim::RowDirection(*command) : Direction::In;
}

DriveServer::DriveServer(aspi::sim::Device& device, std::uint8_t adapter, std::uint8_t target,
                         Shared& shared)
    : device_(device), adapter_(adapter), target_(target), shared_(shared) {}

RingReply DriveServer::Handle(const RingRequest& request) {
  std::array<std::uint8_t, kBlockBytes> block{};
  std::copy_n(request.cdb.begin(), std::min(request.cdb.size(), block.size()), block.begin());
  const Direction direction = DirectionFor(aspi::sim::KindOf(block), request.data.size());
  const RingReply reply = Answer(request.cdb, direction, request.data);
  // The user backstore reports a shortfall of a data-in only: of a data-out the initiator
  // always sees every byte taken, so the log says so.
  if (!reply.never && direction == Direction::Out && reply.moved < request.data.size()) {
    std::fprintf(stderr,
                 "brisolt-drive: %u:%u took %u of %zu data-out bytes; the kernel's user backstore "
                 "cannot report a data-out residual, so the initiator sees them all taken\n",
                 adapter_, target_, reply.moved, request.data.size());
  }
  return reply;
}

RingReply DriveServer::Answer(std::span<const std::uint8_t> cdb, Direction direction,
                              std::span<std::uint8_t> data) {
  // The drives take twelve-byte blocks; a shorter block (the ring passes as many bytes as the
  // operation's group defines) is zero beyond its end.
  std::array<std::uint8_t, kBlockBytes> block{};
  std::copy_n(cdb.begin(), std::min(cdb.size(), block.size()), block.begin());

  aspi::sim::TraceEntry entry;
  entry.adapter = adapter_;
  entry.target = target_;
  entry.cdb = block;
  entry.kind = aspi::sim::KindOf(block);
  entry.direction = direction;
  entry.length = static_cast<std::uint32_t>(data.size());
  if (entry.direction == Direction::Out) {
    entry.hasDataCrc = true;
    entry.dataCrc = aspi::sim::Crc32(data);
  }

  std::optional<Fault> fault;
  {
    std::lock_guard lock(shared_.mutex);
    fault = shared_.faults.Match(entry.kind, adapter_, target_, device_.Resets());
  }
  if (fault && fault->action == FaultAction::NeverComplete) {
    return RingReply{.never = true};
  }
  const std::uint32_t resetsBefore = device_.Resets();
  const aspi::sim::FaultedOutcome run =
      aspi::sim::ExecuteUnderFault(device_, block, entry.direction, data, fault);
  const Outcome& outcome = run.outcome;
  entry.injected = run.injected;
  entry.violation = outcome.violation;
  // A drive that no longer answers its selection answers nothing through the kernel either.
  if (outcome.haStat == aspi::sim::kSelectionTimeout) {
    return RingReply{.never = true};
  }

  // A drive resets after programming its flash: the command that made it reset is the one a
  // case may hold in flight.
  if (shared_.holdProgrammed && device_.Resets() != resetsBefore) {
    shared_.holdProgrammed();
  }

  const Exchange exchange(block, entry.direction, data);
  const std::uint64_t took = device_.LatencyMs(exchange) + outcome.busyMs;
  if (shared_.realTime && took != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(took));
  }

  RingReply reply;
  reply.dataIn = entry.direction == Direction::In;
  // What the drive moved either way.
  reply.moved = outcome.transferred;
  if (outcome.checkCondition) {
    reply.scsiStatus = scsi::kCheckCondition;
    reply.senseKey = outcome.sense.key;
    reply.asc = outcome.sense.asc;
    reply.ascq = outcome.sense.ascq;
    entry.hasSense = true;
    entry.sense = outcome.sense;
  } else if (outcome.status != aspi::SS_COMP) {
    // An ASPI-level failure without sense: the nearest a target can say is a hardware error.
    reply.scsiStatus = scsi::kCheckCondition;
    reply.senseKey = 0x04;
  }
  entry.status = outcome.status;
  entry.timeMs = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - shared_.started)
                                                .count());
  {
    std::lock_guard lock(shared_.mutex);
    if (shared_.trace) {
      shared_.trace(entry);
    }
  }
  return reply;
}

}  // namespace drive_server
