#include "aspi/sg/manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "aspi/core/request.h"
#include "aspi/sg/status.h"
#include "aspi/sg/sysfs.h"
#include "aspi/sg/timeouts.h"

namespace aspi::sg {
namespace {

constexpr core::TextField kManagerId = core::Text("BRISOLT SG ASPI", ' ');
constexpr char kAdapterPrefix[] = "SCSI HOST ";

std::string Reason(int error) {
  return error == kNotADeviceNode ? "not a character device" : std::strerror(error);
}

}  // namespace

Manager::Manager(Environment environment)
    : env_(std::move(environment)),
      passthrough_(env_.passthrough != nullptr ? *env_.passthrough : LinuxPassthrough()),
      core_(*this, *this, {.managerId = kManagerId, .maxTransfer = kMaxTransfer}) {
  std::vector<GenericNode> usable;
  std::vector<int> fds;
  for (const GenericNode& node : EnumerateGenericNodes(env_.sysfsRoot)) {
    if (!Addressable(node)) {
      continue;
    }
    const OpenResult opened = OpenNode(node.number);
    if (opened.fd >= 0) {
      usable.push_back(node);
      fds.push_back(opened.fd);
    }
  }
  bus_ = MapBus(usable);

  links_.resize(bus_.devices.size());
  for (std::size_t i = 0; i < usable.size(); ++i) {
    const auto mapped = std::find_if(bus_.devices.begin(), bus_.devices.end(), [&](const auto& d) {
      return d.node.number == usable[i].number;
    });
    if (mapped == bus_.devices.end()) {
      passthrough_.Close(fds[i]);  // a host past the numbering's end
      continue;
    }
    links_[static_cast<std::size_t>(mapped - bus_.devices.begin())] = {usable[i].number, fds[i]};
  }
}

Manager::~Manager() {
  // A command in the kernel runs to its end or its time-out; the worker stops after it, and
  // requests that never reached the kernel end as aborted rather than stay pending.
  core_.Stop();
  for (const Link& link : links_) {
    if (link.fd >= 0) {
      passthrough_.Close(link.fd);
    }
  }
}

OpenResult Manager::OpenNode(std::uint32_t node) {
  // The path is made of the directory and the validated node number, nothing else.
  const std::string path = (env_.deviceDirectory / ("sg" + std::to_string(node))).string();
  const OpenResult opened = passthrough_.Open(path);
  if (opened.fd < 0 && reported_.insert(node).second && env_.complaints != nullptr) {
    std::fprintf(env_.complaints, "ASPI manager: %s: %s; its target answers no device\n",
                 path.c_str(), Reason(opened.error).c_str());
  }
  return opened;
}

std::uint8_t Manager::ManagerStatus() const {
  return bus_.hosts.empty() ? SS_NO_ADAPTERS : SS_COMP;
}

core::AdapterInfo Manager::Adapter(std::uint8_t adapter) const {
  const std::string identifier = kAdapterPrefix + std::to_string(bus_.hosts[adapter]);
  return {.identifier = core::Text(identifier, ' '), .targetCount = bus_.targetCount};
}

std::optional<std::uint8_t> Manager::DeviceType(std::uint8_t adapter, std::uint8_t target) const {
  const MappedDevice* device = bus_.Find(adapter, target);
  return device != nullptr ? std::optional(device->node.type) : std::nullopt;
}

std::uint8_t Manager::Perform(SRB_ExecSCSICmd& request) {
  const std::size_t index = *bus_.IndexOf(request.SRB_HaId, request.SRB_Target);
  const MappedDevice& device = bus_.devices[index];
  const Direction direction = core::DirectionOf(request.SRB_Flags);

  CommandIo io;
  io.cdb = core::CdbOf(request);
  io.direction = direction;
  if (direction != Direction::None) {
    io.data = {request.SRB_BufPointer, request.SRB_BufLen};
  }
  io.sense = sense_;
  io.timeoutMs = TimeoutFor(io.cdb);

  const IoOutcome outcome = Pass(links_[index], device, io);
  const std::span<const std::uint8_t> sense(
      sense_.data(), std::min<std::size_t>(outcome.senseWritten, sense_.size()));
  const Completion completion = MapResult(
      {outcome.error, outcome.scsiStatus, outcome.hostStatus, outcome.driverStatus, sense});

  request.SRB_HaStat = completion.haStat;
  request.SRB_TargStat = completion.targStat;
  if (completion.withSense) {
    CopySense(sense, core::SenseAreaOf(request));
  }
  return completion.status;
}

IoOutcome Manager::Pass(Link& link, const MappedDevice& device, const CommandIo& io) {
  if (link.fd < 0 && !Reattach(link, device)) {
    return {.error = ENODEV};
  }
  IoOutcome outcome = passthrough_.Execute(link.fd, io);
  // The node has gone: the drive reset and the kernel may have probed it again under another
  // node. A detached node refuses a command before it reaches the device, so the command
  // goes once more to the device's new node, if there is one yet.
  if (outcome.error == ENODEV) {
    passthrough_.Close(link.fd);
    link.fd = -1;
    if (Reattach(link, device)) {
      outcome = passthrough_.Execute(link.fd, io);
    }
  }
  return outcome;
}

bool Manager::Reattach(Link& link, const MappedDevice& device) {
  const std::optional<GenericNode> node = FindGenericNode(env_.sysfsRoot, device.node.address);
  if (!node) {
    return false;
  }
  const OpenResult opened = OpenNode(node->number);
  if (opened.fd < 0) {
    return false;
  }
  link = {node->number, opened.fd};
  return true;
}

}  // namespace aspi::sg
