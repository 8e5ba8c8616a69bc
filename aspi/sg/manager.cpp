#include "aspi/sg/manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "aspi/sg/round_trip.h"
#include "aspi/sg/signals.h"
#include "aspi/sg/status.h"
#include "aspi/sg/sysfs.h"

namespace aspi::sg {
namespace {

constexpr core::TextField kManagerId = core::Text("BRISOLT SG ASPI", ' ');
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

// The line that names a node the manager does not offer.
std::string Unoffered(const std::string& path, const std::string& problem) {
  return std::string(core::kReportPrefix) + path + problem + "; its target answers no device";
}

}  // namespace

LinuxSystem::LinuxSystem(Environment environment)
    : env_(std::move(environment)),
      passthrough_(env_.passthrough != nullptr ? *env_.passthrough : LinuxPassthrough()) {}

core::SystemSettings LinuxSystem::Settings() const {
  return {.managerId = kManagerId,
          .adapterPrefix = "SCSI HOST ",
          .maxTransfer = kMaxTransfer,
          .workerStart = BlockCatchableSignals,
          .reprobeWait = env_.reprobeWait};
}

// The nodes sysfs lists. The first time, a bus with no CD-class device to offer is named, and
// why.
core::Listing<LinuxSystem::Listed> LinuxSystem::Enumerate(core::Reports<Text>& reports) {
  const std::vector<GenericNode> nodes = EnumerateGenericNodes(env_.sysfsRoot);
  if (!std::exchange(listed_, true)) {
    const std::filesystem::path generic = GenericClassDirectory(env_.sysfsRoot);
    std::error_code error;
    if (!std::filesystem::is_directory(generic, error)) {
      reports.SayNow(std::string(core::kReportPrefix) + generic.string() +
                     " is missing: the sg module is not loaded (load it with `modprobe sg`; the "
                     "brisolt package loads it at every boot)");
    } else if (std::none_of(nodes.begin(), nodes.end(),
                            [](const GenericNode& node) { return node.type == DTYPE_CDROM; })) {
      reports.SayNow(std::string(core::kReportPrefix) + "no CD-class device among the " +
                     std::to_string(nodes.size()) + " SCSI generic nodes in " + generic.string());
    }
  }
  core::Listing<Listed> listing;
  for (const GenericNode& node : nodes) {
    // The path is made of the directory and the validated node number, nothing else.
    listing.devices.push_back(
        {(env_.deviceDirectory / ("sg" + std::to_string(node.number))).string(), node.address,
         node.type, node.number});
  }
  return listing;
}

// The node must be the device's: a node number that the kernel gave to another device since
// sysfs was read is not taken for the drive.
core::Opening<LinuxSystem::Device, LinuxSystem::Text> LinuxSystem::Open(const Listed& listed) {
  const OpenResult opened = passthrough_.Open(listed.name);
  if (opened.fd < 0) {
    return {.problem = Unoffered(listed.name, OpenFailure(opened.error, listed.type))};
  }
  const Identity id = passthrough_.Identify(opened.fd);
  std::string problem;
  if (id.error != 0) {
    problem = Failure(id.error);
  } else if (id.address != listed.address || id.type != listed.type) {
    problem = OtherDevice(id);
  }
  if (!problem.empty()) {
    passthrough_.Close(opened.fd);
    return {.problem = Unoffered(listed.name, problem)};
  }
  return {.device = opened.fd};
}

core::DriveIdentity LinuxSystem::Identify(const Listed& listed) {
  return {DevicePort(env_.sysfsRoot, listed.node), DeviceIdentity(env_.sysfsRoot, listed.node)};
}

// No other program may have the node: a drive that another program is updating is left to it.
core::Claimed<LinuxSystem::Text> LinuxSystem::Claim(Device& fd, const Listed& listed, Claims&,
                                                    core::Reports<Text>&) {
  const int locked = passthrough_.Lock(fd);
  if (locked == 0) {
    return {.state = core::ClaimState::Taken};
  }
  return {.state = locked == EWOULDBLOCK ? core::ClaimState::Held : core::ClaimState::Refused,
          .problem = Unoffered(listed.name, LockFailure(locked)),
          .heldAs = listed.name,
          .identification = InquiryText(env_.sysfsRoot, listed.node)};
}

// A command goes to the kernel once. A node that has gone (the drive reset and the kernel
// removed it, perhaps to probe it again under another node), or that may still hold an
// uncollected result, is given up.
core::Sent<LinuxSystem::Raw> LinuxSystem::Send(Device& fd, const core::SystemCommand& command) {
  CommandIo io;
  io.cdb = command.cdb;
  io.direction = command.direction;
  io.data = command.data;
  io.sense = sense_;
  io.timeoutMs = command.timeoutMs;
  const IoOutcome outcome = RoundTrip(passthrough_, fd, io);
  const bool carried = outcome.error == 0;
  return {.raw = outcome,
          .carried = carried,
          .moved = carried ? core::TransferredBytes(io.data.size(), outcome.resid) : 0,
          .gone = outcome.error == ENODEV || outcome.lost,
          .sense = std::span<const std::uint8_t>(sense_).first(
              std::min<std::size_t>(outcome.senseWritten, sense_.size()))};
}

core::CommandResult LinuxSystem::Status(const core::Sent<Raw>& sent,
                                        core::Shortfall shortfall) const {
  return MapResult({.error = sent.raw.error,
                    .scsiStatus = sent.raw.scsiStatus,
                    .hostStatus = sent.raw.hostStatus,
                    .driverStatus = sent.raw.driverStatus,
                    .sense = sent.sense,
                    .shortfall = shortfall});
}

void LinuxSystem::Close(Device& fd) {
  passthrough_.Close(fd);
  fd = -1;
}

void LinuxSystem::Report(const Text& line) {
  if (env_.report) {
    env_.report(line);
  }
}

}  // namespace aspi::sg
