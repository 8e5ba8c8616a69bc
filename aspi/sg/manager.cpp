#include "aspi/sg/manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "aspi/core/request.h"
#include "aspi/core/timeouts.h"
#include "aspi/sg/round_trip.h"
#include "aspi/sg/signals.h"
#include "aspi/sg/status.h"
#include "aspi/sg/sysfs.h"

namespace aspi::sg {
namespace {

constexpr core::TextField kManagerId = core::Text("BRISOLT SG ASPI", ' ');
constexpr char kReportPrefix[] = "ASPI manager: ";
// How often sysfs is read while a device is awaited.
constexpr std::chrono::milliseconds kReprobePoll{50};
// What grants the access that a firmware update needs to a drive's generic node.
constexpr char kAccessHint[] =
    " (read-write access to a drive's node comes with the system's udev rules: the user at the "
    "seat has it, and so has the group cdrom)";

// What follows the node's path in a report: ": " and the reason for a failed call, or a
// sentence about the node.
std::string Failure(int error) {
  return ": " +
         std::string(error == kNotADeviceNode ? "not a character device" : std::strerror(error));
}

std::string OtherDevice(const Identity& id) {
  const ScsiAddress& a = id.address;
  return " now belongs to another device (" + std::to_string(a.host) + ":" +
         std::to_string(a.channel) + ":" + std::to_string(a.target) + ":" + std::to_string(a.lun) +
         ", type " + std::to_string(id.type) + ")";
}

// A drive's node that we may not open: the reason, and how the access is given.
std::string OpenFailure(int error, std::uint8_t type) {
  const bool denied = error == EACCES || error == EPERM;
  return Failure(error) + (denied && type == DTYPE_CDROM ? kAccessHint : "");
}

std::string LockFailure(int error) {
  return error == EWOULDBLOCK ? " is in use by another program" : Failure(error);
}

}  // namespace

Manager::Manager(Environment environment)
    : env_(std::move(environment)),
      passthrough_(env_.passthrough != nullptr ? *env_.passthrough : LinuxPassthrough()),
      core_(bus_, *this,
            {.managerId = kManagerId,
             .maxTransfer = kMaxTransfer,
             .completion = core::Completion::CallerWhenIdle,
             .workerStart = BlockCatchableSignals,
             .stayOnWorker = core::ProgramsFlash}) {
  std::vector<Bus::Offer> offers;
  const std::vector<GenericNode> nodes = EnumerateGenericNodes(env_.sysfsRoot);
  ReportEmptyBus(nodes);
  for (const GenericNode& node : nodes) {
    // A node the numbering cannot express is not even opened.
    if (!core::Addressable(node.address)) {
      continue;
    }
    if (const int fd = OpenNode(node); fd >= 0) {
      offers.push_back(
          {node.address,
           node.type,
           {node.number, fd, false, node.address, DeviceIdentity(env_.sysfsRoot, node.number),
            DevicePort(env_.sysfsRoot, node.number)}});
    }
  }
  for (const GenericNode& node : nodes) {
    knownHosts_.push_back(node.address.host);
  }
  // A host past the numbering's end: its node is closed, and its lock goes with it.
  bus_.Number(std::move(offers), [this](const Link& link) { passthrough_.Close(link.fd); });
}

Manager::~Manager() {
  // A command in the kernel runs to its end or its time-out; the worker stops after it, and
  // requests that never reached the kernel end as aborted rather than stay pending. Closing
  // a node lets its lock go.
  stopping_ = true;
  core_.Stop();
  for (const Bus::Device& device : bus_.Devices()) {
    if (device.link.fd >= 0) {
      passthrough_.Close(device.link.fd);
    }
  }
}

// The node must be the device's, and no other program may have it: a node number that the
// kernel gave to another device since sysfs was read is not taken for the drive, and a drive
// that another program is updating is left to it.
int Manager::OpenNode(const GenericNode& expected, bool report) {
  // The path is made of the directory and the validated node number, nothing else.
  const std::string path =
      (env_.deviceDirectory / ("sg" + std::to_string(expected.number))).string();
  const OpenResult opened = passthrough_.Open(path);
  if (opened.fd < 0) {
    if (report) {
      Report(expected.number, path, OpenFailure(opened.error, expected.type));
    }
    return -1;
  }
  const Identity id = passthrough_.Identify(opened.fd);
  std::string problem;
  if (id.error != 0) {
    problem = Failure(id.error);
  } else if (id.address != expected.address || id.type != expected.type) {
    problem = OtherDevice(id);
  } else if (const int locked = passthrough_.Lock(opened.fd); locked != 0) {
    problem = LockFailure(locked);
    if (locked == EWOULDBLOCK && report && expected.type == DTYPE_CDROM) {
      held_.Add(path, InquiryText(env_.sysfsRoot, expected.number));
    }
  }
  if (!problem.empty()) {
    passthrough_.Close(opened.fd);
    if (report) {
      Report(expected.number, path, problem);
    }
    return -1;
  }
  return opened.fd;
}

void Manager::ReportEmptyBus(std::span<const GenericNode> nodes) {
  if (!env_.report) {
    return;
  }
  const std::filesystem::path generic = GenericClassDirectory(env_.sysfsRoot);
  std::error_code error;
  if (!std::filesystem::is_directory(generic, error)) {
    env_.report(kReportPrefix + generic.string() +
                " is missing: the sg module is not loaded (load it with `modprobe sg`; the "
                "brisolt package loads it at every boot)");
    return;
  }
  const bool anyCd = std::any_of(nodes.begin(), nodes.end(),
                                 [](const GenericNode& node) { return node.type == DTYPE_CDROM; });
  if (!anyCd) {
    env_.report(std::string(kReportPrefix) + "no CD-class device among the " +
                std::to_string(nodes.size()) + " SCSI generic nodes in " + generic.string());
  }
}

void Manager::Report(std::uint32_t node, const std::string& path, const std::string& problem) {
  if (reported_.insert(node).second && env_.report) {
    env_.report(kReportPrefix + path + problem + "; its target answers no device");
  }
}

// The request is the core's copy, checked against this bus: its device exists. The core runs
// one request at a time, on its worker or on the caller's thread.
std::uint8_t Manager::Perform(SRB_ExecSCSICmd& request) {
  Bus::Device& device = *bus_.Find(request.SRB_HaId, request.SRB_Target);
  const Direction direction = core::DirectionOf(request.SRB_Flags);

  CommandIo io;
  io.cdb = core::CdbOf(request);
  io.direction = direction;
  if (direction != Direction::None) {
    io.data = {request.SRB_BufPointer, request.SRB_BufLen};
  }
  // A data-in goes to the kernel with the caller's bytes in it (the pass-through copies them in
  // first): a byte the device does not send keeps what the caller filled it with, which is how
  // the caller sees a short read where the kernel has no residual for it.
  io.sense = sense_;
  io.timeoutMs = core::TimeoutFor(io.cdb);

  const IoOutcome outcome = Pass(device, io);
  const bool carried = outcome.error == 0;
  const std::size_t moved = carried ? core::TransferredBytes(io.data.size(), outcome.resid) : 0;
  if (carried && direction == Direction::In) {
    core::ZeroPastTransferred(io.data, moved);
  }
  const std::span<const std::uint8_t> sense(
      sense_.data(), std::min<std::size_t>(outcome.senseWritten, sense_.size()));
  const core::CommandResult completion =
      MapResult({.error = outcome.error,
                 .scsiStatus = outcome.scsiStatus,
                 .hostStatus = outcome.hostStatus,
                 .driverStatus = outcome.driverStatus,
                 .sense = sense,
                 .shortfall = carried ? core::ShortfallOf(direction, io.data.size(), moved)
                                      : core::Shortfall::None});
  return core::WriteResult(request, completion, sense);
}

// The first request after a device's node went may wait for the kernel to probe it again:
// on the worker, so that the host's call returns at once and its bounded wait and abort hold.
bool Manager::KeepsOnWorker(const SRB_ExecSCSICmd& request) const {
  const Bus::Device* device = bus_.Find(request.SRB_HaId, request.SRB_Target);
  return device != nullptr && device->link.reprobing;
}

// A command goes to the kernel once. When the node has gone (the drive reset and the kernel
// removed it, perhaps to probe it again under another node), the command may already have
// reached the drive, so it is not sent again: it fails, and the next request looks for the
// device anew. A node that may still hold an uncollected result is given up the same way.
IoOutcome Manager::Pass(Bus::Device& device, const CommandIo& io) {
  Link& link = device.link;
  if (link.fd < 0 && !Reattach(device)) {
    return {.error = ENODEV};
  }
  const IoOutcome outcome = RoundTrip(passthrough_, link.fd, io);
  if (outcome.error == ENODEV || outcome.lost) {
    passthrough_.Close(link.fd);
    link.fd = -1;
    link.reprobing = true;
  }
  return outcome;
}

// A drive that resets after programming may be gone from sysfs for a moment while the kernel
// probes it again, and its new node may not be open to us at once (udev sets its access after
// it appears). The first request after the node went gives the kernel that moment; later ones,
// for a device that stayed away, look once.
bool Manager::Reattach(Bus::Device& device) {
  Link& link = device.link;
  const bool wait = std::exchange(link.reprobing, false);
  const auto deadline =
      std::chrono::steady_clock::now() + (wait ? env_.reprobeWait : std::chrono::milliseconds(0));
  for (;;) {
    const bool last = stopping_ || std::chrono::steady_clock::now() >= deadline;
    // Only the drive that went: on its port, with its vendor, model and serial. Linux gives a
    // freed host number out again, and a drive plugged in meanwhile may be alike in all else:
    // a drive that never passed this run's checks must never be taken for it.
    std::optional<GenericNode> found = FindGenericNode(env_.sysfsRoot, link.address);
    if (found && !SameDrive(env_.sysfsRoot, found->number, link.port, link.identity)) {
      found.reset();
    }
    if (!found) {
      // Plugged in again, the drive may be a new host's.
      found = FindReturnedNode(env_.sysfsRoot, {link.node, link.address, device.type}, link.port,
                               link.identity, knownHosts_);
    }
    if (found) {
      // Still the device the bus was numbered with: the address found and the same type.
      const int fd = OpenNode({found->number, found->address, device.type}, last);
      if (fd >= 0) {
        link.node = found->number;
        link.fd = fd;
        link.address = found->address;
        knownHosts_.push_back(found->address.host);
        return true;
      }
    }
    if (last) {
      return false;
    }
    std::this_thread::sleep_for(kReprobePoll);
  }
}

}  // namespace aspi::sg
