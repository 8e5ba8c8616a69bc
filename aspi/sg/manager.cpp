#include "aspi/sg/manager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "aspi/sg/status.h"
#include "aspi/sg/sysfs.h"
#include "aspi/sg/timeouts.h"

namespace aspi::sg {
namespace {

constexpr std::uint8_t kHostScsiId = 7;
constexpr std::size_t kTargetCountByte = 3;
constexpr std::size_t kMaxTransferBytes = 4;  // HA_Unique bytes 4..7, little-endian
constexpr char kManagerId[] = "BRISOLT SG ASPI";
constexpr char kAdapterPrefix[] = "SCSI HOST ";

// The request is the caller's until the status leaves SS_PENDING; the status goes last.
void Publish(std::uint8_t& status, std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(status).store(value, std::memory_order_release);
}

Direction DirectionOf(std::uint8_t flags) {
  if ((flags & SRB_DIR_IN) != 0) {
    return Direction::In;
  }
  return (flags & SRB_DIR_OUT) != 0 ? Direction::Out : Direction::None;
}

std::string Reason(int error) {
  return error == kNotADeviceNode ? "not a character device" : std::strerror(error);
}

}  // namespace

Manager::Manager(Environment environment)
    : env_(std::move(environment)),
      passthrough_(env_.passthrough != nullptr ? *env_.passthrough : LinuxPassthrough()) {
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
  worker_ = std::thread([this] { WorkerLoop(); });
}

Manager::~Manager() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // A command in the kernel runs to its end or its time-out; the worker stops after it.
  worker_.join();
  // Requests that never reached the kernel end here rather than stay pending.
  for (; queued_ != 0; --queued_, head_ = (head_ + 1) % kQueueCapacity) {
    Publish(queue_[head_]->SRB_Status, SS_ABORTED);
  }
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

std::uint32_t Manager::SupportInfo() const {
  if (bus_.hosts.empty()) {
    return aspi::SupportInfo(0, SS_NO_ADAPTERS);
  }
  return aspi::SupportInfo(static_cast<std::uint8_t>(bus_.hosts.size()), SS_COMP);
}

std::uint32_t Manager::Send(void* request) {
  if (request == nullptr) {
    return SS_INVALID_CMD;
  }
  // Every record starts with the request code.
  std::uint8_t command = 0;
  std::memcpy(&command, request, 1);
  switch (command) {
    case SC_HA_INQUIRY:
      return InquireAdapter(*static_cast<SRB_HAInquiry*>(request));
    case SC_GET_DEV_TYPE:
      return DeviceType(*static_cast<SRB_GDEVBlock*>(request));
    case SC_EXEC_SCSI_CMD:
      return Submit(*static_cast<SRB_ExecSCSICmd*>(request));
    case SC_ABORT_SRB:
      return Abort(*static_cast<SRB_Abort*>(request));
    default:
      return SS_INVALID_CMD;
  }
}

std::uint32_t Manager::InquireAdapter(SRB_HAInquiry& request) const {
  if (request.SRB_HaId >= bus_.hosts.size()) {
    request.SRB_Status = SS_INVALID_HA;
    return SS_INVALID_HA;
  }
  request.HA_Count = static_cast<std::uint8_t>(bus_.hosts.size());
  request.HA_SCSI_ID = kHostScsiId;
  std::memset(request.HA_ManagerId, ' ', sizeof request.HA_ManagerId);
  std::memcpy(request.HA_ManagerId, kManagerId, sizeof kManagerId - 1);
  std::memset(request.HA_Identifier, ' ', sizeof request.HA_Identifier);
  const std::string identifier = kAdapterPrefix + std::to_string(bus_.hosts[request.SRB_HaId]);
  std::memcpy(request.HA_Identifier, identifier.data(),
              std::min(identifier.size(), sizeof request.HA_Identifier));
  request.HA_Unique[kTargetCountByte] = bus_.targetCount;
  for (std::size_t i = 0; i < kMaxTransferBytes; ++i) {
    request.HA_Unique[4 + i] = static_cast<std::uint8_t>(kMaxTransfer >> (8 * i));
  }
  request.SRB_Status = SS_COMP;
  return SS_COMP;
}

std::uint32_t Manager::DeviceType(SRB_GDEVBlock& request) const {
  if (request.SRB_HaId >= bus_.hosts.size()) {
    request.SRB_Status = SS_INVALID_HA;
    return SS_INVALID_HA;
  }
  const MappedDevice* device = bus_.Find(request.SRB_HaId, request.SRB_Target);
  if (device == nullptr || request.SRB_Lun != 0) {
    request.SRB_Status = SS_NO_DEVICE;
    return SS_NO_DEVICE;
  }
  request.SRB_DeviceType = device->node.type;
  request.SRB_Status = SS_COMP;
  return SS_COMP;
}

std::uint32_t Manager::Submit(SRB_ExecSCSICmd& request) {
  std::uint8_t refusal = SS_PENDING;
  const bool bothDirections =
      (request.SRB_Flags & (SRB_DIR_IN | SRB_DIR_OUT)) == (SRB_DIR_IN | SRB_DIR_OUT);
  // Completion is found by polling; a request that asks to be told otherwise is refused.
  const bool notifies = (request.SRB_Flags & (SRB_POSTING | SRB_EVENT_NOTIFY)) != 0;
  const bool badBuffer = request.SRB_BufLen > kMaxTransfer ||
                         (request.SRB_BufLen != 0 && request.SRB_BufPointer == nullptr);
  if (request.SRB_HaId >= bus_.hosts.size()) {
    refusal = SS_INVALID_HA;
  } else if (bus_.Find(request.SRB_HaId, request.SRB_Target) == nullptr || request.SRB_Lun != 0) {
    refusal = SS_NO_DEVICE;
  } else if (bothDirections || notifies || badBuffer || request.SRB_CDBLen == 0 ||
             request.SRB_CDBLen > kCdbBytes) {
    refusal = SS_INVALID_CMD;
  } else {
    std::lock_guard lock(mutex_);
    if (queued_ == kQueueCapacity) {
      refusal = SS_ERR;
    } else {
      Publish(request.SRB_Status, SS_PENDING);
      queue_[(head_ + queued_) % kQueueCapacity] = &request;
      ++queued_;
    }
  }
  if (refusal != SS_PENDING) {
    Publish(request.SRB_Status, refusal);
    return refusal;
  }
  wake_.notify_one();
  return SS_PENDING;
}

std::uint32_t Manager::Abort(SRB_Abort& request) {
  auto* target = static_cast<SRB_ExecSCSICmd*>(request.SRB_ToAbort);
  bool removed = false;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < queued_ && !removed; ++i) {
      if (queue_[(head_ + i) % kQueueCapacity] != target) {
        continue;
      }
      for (std::size_t j = i; j + 1 < queued_; ++j) {
        queue_[(head_ + j) % kQueueCapacity] = queue_[(head_ + j + 1) % kQueueCapacity];
      }
      --queued_;
      removed = true;
    }
  }
  // A command already in the kernel cannot be called back: it ends with its own result, at
  // the latest when its time-out runs out.
  if (!removed) {
    request.SRB_Status = SS_ABORT_FAIL;
    return SS_ABORT_FAIL;
  }
  Publish(target->SRB_Status, SS_ABORTED);
  request.SRB_Status = SS_COMP;
  return SS_COMP;
}

void Manager::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || queued_ != 0; });
    if (stopping_) {
      return;
    }
    SRB_ExecSCSICmd* request = queue_[head_];
    head_ = (head_ + 1) % kQueueCapacity;
    --queued_;
    lock.unlock();
    Process(*request);
    lock.lock();
  }
}

void Manager::Process(SRB_ExecSCSICmd& request) {
  const std::size_t index = *bus_.IndexOf(request.SRB_HaId, request.SRB_Target);
  const MappedDevice& device = bus_.devices[index];
  const Direction direction = DirectionOf(request.SRB_Flags);

  CommandIo io;
  io.cdb = {request.CDBByte, request.SRB_CDBLen};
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
    const std::size_t room = std::min<std::size_t>(request.SRB_SenseLen, kSenseBytes);
    CopySense(sense, {request.SenseArea, room});
  }
  Publish(request.SRB_Status, completion.status);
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
