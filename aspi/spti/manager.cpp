#include "aspi/spti/manager.h"

#include <algorithm>
#include <array>
#include <span>

#include "aspi/core/numbering.h"
#include "aspi/core/request.h"
#include "aspi/core/results.h"
#include "aspi/core/timeouts.h"
#include "aspi/spti/ioctl.h"

namespace aspi::spti {
namespace {

constexpr core::TextField kManagerId = core::Text("BRISOLT SPTI", ' ');
constexpr char kAdapterPrefix[] = "SCSI PORT ";

struct ReasonRow {
  std::uint32_t error;
  const wchar_t* reason;
};

// What a report says of the errors that a user can do something about; others by number.
constexpr std::array<ReasonRow, 3> kReasons = {{
    {kErrorAccessDenied, L"access is denied (the program must run as Administrator)"},
    {kErrorSharingViolation, L"it is in use by another program"},
    {kErrorAlreadyExists, L"another updater holds it (one program at a time may update a drive)"},
}};

// The name every program of ours claims a device's address by.
std::wstring ClaimName(const core::DeviceAddress& a) {
  return L"BrisoltDrive-" + std::to_wstring(a.host) + L"-" + std::to_wstring(a.channel) + L"-" +
         std::to_wstring(a.target) + L"-" + std::to_wstring(a.lun);
}

std::wstring Reason(std::uint32_t error) {
  const auto row = std::find_if(kReasons.begin(), kReasons.end(),
                                [&](const ReasonRow& r) { return r.error == error; });
  return row != kReasons.end() ? row->reason : L"system error " + std::to_wstring(error);
}

}  // namespace

Manager::Manager(DeviceIo& io)
    : io_(io),
      core_(*this, *this,
            {.managerId = kManagerId,
             .maxTransfer = kMaxTransfer,
             .completion = core::Completion::CallerWhenIdle,
             .stayOnWorker = core::ProgramsFlash}) {
  // A device that another program holds is neither numbered nor offered.
  std::vector<ProbedDevice> probed;
  std::vector<DeviceHandle> claims;
  for (const ProbedDevice& device : Probe()) {
    const DeviceHandle claim = Claim(device);
    if (claim == nullptr) {
      io_.Close(device.handle);
      continue;
    }
    probed.push_back(device);
    claims.push_back(claim);
  }
  std::vector<core::DeviceAddress> addresses;
  for (const ProbedDevice& device : probed) {
    addresses.push_back(device.address);
  }
  core::Numbering numbering = core::NumberDevices(addresses);
  ports_ = std::move(numbering.hosts);
  targetCount_ = numbering.targetCount;
  std::vector<bool> numbered(probed.size());
  for (const core::NumberedDevice& device : numbering.devices) {
    devices_.push_back({probed[device.index], device.adapter, device.target, claims[device.index]});
    numbered[device.index] = true;
  }
  // A device that the numbering cannot express (another path or lun) is not offered.
  for (std::size_t i = 0; i < probed.size(); ++i) {
    if (!numbered[i]) {
      io_.Close(probed[i].handle);
      io_.Close(claims[i]);
    }
  }
}

Manager::~Manager() {
  // A command with the driver runs to its end or its time-out; the worker stops after it, and
  // requests that never reached the driver end as aborted rather than stay pending.
  core_.Stop();
  for (const Device& device : devices_) {
    if (device.probed.handle != nullptr) {
      io_.Close(device.probed.handle);
    }
    io_.Close(device.claim);
  }
}

DeviceHandle Manager::Claim(const ProbedDevice& device) {
  const Opened claim = io_.Claim(ClaimName(device.address));
  if (claim.handle == nullptr) {
    Report(device.path, claim.error);
  }
  return claim.handle;
}

std::vector<ProbedDevice> Manager::Probe() {
  return ProbeDevices(
      io_, [this](const std::wstring& path, std::uint32_t error) { Report(path, error); });
}

void Manager::Report(const std::wstring& path, std::uint32_t error) {
  if (reported_.insert(path).second) {
    io_.Report(L"ASPI manager: " + path + L": " + Reason(error) + L"; the drive is not offered");
  }
}

std::uint8_t Manager::ManagerStatus() const {
  return ports_.empty() ? core::SS_NO_ADAPTERS : SS_COMP;
}

core::AdapterInfo Manager::Adapter(std::uint8_t adapter) const {
  const std::string identifier = kAdapterPrefix + std::to_string(ports_[adapter]);
  return {.identifier = core::Text(identifier, ' '), .targetCount = targetCount_};
}

std::optional<std::size_t> Manager::IndexOf(std::uint8_t adapter, std::uint8_t target) const {
  const auto found = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) {
    return d.adapter == adapter && d.target == target;
  });
  return found == devices_.end() ? std::nullopt
                                 : std::optional<std::size_t>(found - devices_.begin());
}

// Every device the system names is a CD-ROM device.
std::optional<std::uint8_t> Manager::DeviceType(std::uint8_t adapter, std::uint8_t target) const {
  return IndexOf(adapter, target) ? std::optional(DTYPE_CDROM) : std::nullopt;
}

// The request is the core's copy, checked against this bus: its device exists and its
// lengths fit.
std::uint8_t Manager::Perform(SRB_ExecSCSICmd& request) {
  Device& device = devices_[*IndexOf(request.SRB_HaId, request.SRB_Target)];
  ProbedDevice& probed = device.probed;
  if (probed.handle == nullptr && !Reattach(device)) {
    // Not back yet: nothing is sent, and the next request looks again.
    return core::WriteResult(request,
                             core::Failed(core::Category::SystemError, core::HASTAT_BUS_RESET), {});
  }
  const CommandOutcome outcome =
      passThrough_.Send(io_, {probed.handle, probed.address, probed.alignmentMask}, request);
  // A device that has gone is not asked again through its old handle: the command may have
  // reached it, so it is not sent again either, and the next request looks for the device.
  if (outcome.error != 0 && DeviceGone(outcome.error)) {
    io_.Close(probed.handle);
    probed.handle = nullptr;
  }
  const core::Shortfall shortfall = outcome.error == 0
                                        ? core::ShortfallOf(core::DirectionOf(request.SRB_Flags),
                                                            request.SRB_BufLen, outcome.moved)
                                        : core::Shortfall::None;
  return core::WriteResult(request, MapOutcome(outcome, shortfall), outcome.sense);
}

// The device at the same address, under whichever name the system gives it now.
bool Manager::Reattach(Device& device) {
  bool found = false;
  for (ProbedDevice& probed : Probe()) {
    if (!found && probed.address == device.probed.address) {
      device.probed = probed;
      found = true;
    } else {
      io_.Close(probed.handle);
    }
  }
  return found;
}

}  // namespace aspi::spti
