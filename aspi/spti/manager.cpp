#include "aspi/spti/manager.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "aspi/core/numbering.h"
#include "aspi/core/request.h"
#include "aspi/core/results.h"
#include "aspi/core/timeouts.h"
#include "aspi/spti/ioctl.h"

namespace aspi::spti {
namespace {

constexpr core::TextField kManagerId = core::Text("BRISOLT SPTI", ' ');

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

// How many names an address can be claimed by: the first, and those that every updater goes on
// to, in the same order, past objects that other accounts made under the names before.
constexpr unsigned kClaimNames = 4;

// The name every program of ours claims a device's address by, and its later names (the
// second ends in "~2").
std::wstring ClaimName(const core::DeviceAddress& a, unsigned number) {
  std::wstring name = L"BrisoltDrive-" + std::to_wstring(a.host) + L"-" +
                      std::to_wstring(a.channel) + L"-" + std::to_wstring(a.target) + L"-" +
                      std::to_wstring(a.lun);
  return number == 1 ? name : name + L"~" + std::to_wstring(number);
}

std::wstring Reason(std::uint32_t error) {
  const auto row = std::find_if(kReasons.begin(), kReasons.end(),
                                [&](const ReasonRow& r) { return r.error == error; });
  return row != kReasons.end() ? row->reason : L"system error " + std::to_wstring(error);
}

// A path as the held devices' text names it. The names the system gives CD-ROM devices are
// ASCII (device numbers, drive letters, device instance ids); anything else would show as '?'.
std::string Narrow(const std::wstring& path) {
  std::string text;
  for (const wchar_t c : path) {
    text += static_cast<std::uint32_t>(c) < 0x80 ? static_cast<char>(c) : '?';
  }
  return text;
}

// A name that another program keeps to itself, and the address of the drive behind it where
// that could be read.
struct RefusedName {
  std::wstring path;
  std::optional<core::DeviceAddress> address;
};

}  // namespace

Manager::Manager(DeviceIo& io)
    : io_(io),
      core_(bus_, *this,
            {.managerId = kManagerId,
             .maxTransfer = kMaxTransfer,
             .completion = core::Completion::CallerWhenIdle,
             .stayOnWorker = core::ProgramsFlash}) {
  // A device that another program holds is neither numbered nor offered, but named as held:
  // one that another updater has claimed, and one that a program opened sharing it with nobody
  // (each of whose names refuses to open).
  std::vector<RefusedName> refused;
  const std::vector<ProbedDevice> probed =
      ProbeDevices(io_, [&](const std::wstring& path, std::uint32_t error) {
        Report(path, error);
        if (error == kErrorSharingViolation) {
          refused.push_back({path, AddressBehind(io_, path)});
        }
      });
  std::vector<Bus::Offer> offers;
  for (const ProbedDevice& device : probed) {
    std::vector<DeviceHandle> claims;
    const Claimed claimed = Claim(device, claims);
    if (claimed == Claimed::Yes) {
      offers.push_back({device.address, DTYPE_CDROM, {device, std::move(claims)}});
      continue;
    }
    if (claimed == Claimed::Held) {
      held_.Add(Narrow(device.path), {});
    }
    io_.Close(device.handle);
  }
  // A drive is named once, under the first of its names that refused, and not at all when
  // another of its names opened. A name whose drive's address could not be read is named as
  // it is.
  std::vector<core::DeviceAddress> named;
  for (const ProbedDevice& device : probed) {
    named.push_back(device.address);
  }
  for (const RefusedName& name : refused) {
    if (name.address) {
      if (std::find(named.begin(), named.end(), *name.address) != named.end()) {
        continue;
      }
      named.push_back(*name.address);
    }
    held_.Add(Narrow(name.path), {});
  }
  // A device that the numbering cannot express (another path or lun) is not offered.
  bus_.Number(std::move(offers), [this](const Link& link) {
    io_.Close(link.probed.handle);
    for (const DeviceHandle claim : link.claims) {
      io_.Close(claim);
    }
  });
}

Manager::~Manager() {
  // A command with the driver runs to its end or its time-out; the worker stops after it, and
  // requests that never reached the driver end as aborted rather than stay pending.
  core_.Stop();
  for (const Bus::Device& device : bus_.Devices()) {
    if (device.link.probed.handle != nullptr) {
      io_.Close(device.link.probed.handle);
    }
    for (const DeviceHandle claim : device.link.claims) {
      io_.Close(claim);
    }
  }
}

Manager::Claimed Manager::Claim(const ProbedDevice& device, std::vector<DeviceHandle>& handles) {
  // What this program held open goes when the drive is not its to offer: the objects of other
  // accounts stay for as long as the updater that holds the drive keeps them open.
  const auto release = [&] {
    for (const DeviceHandle handle : handles) {
      io_.Close(handle);
    }
    handles.clear();
  };
  for (unsigned number = 1; number <= kClaimNames; ++number) {
    const ClaimAnswer answer = io_.Claim(ClaimName(device.address, number));
    switch (answer.state) {
      case ClaimState::Made:
        handles.push_back(answer.handle);
        return Claimed::Yes;
      case ClaimState::NotOurs:
        // Anyone may make a name in the namespace that every session sees: one made by an
        // account that cannot update drives would otherwise keep them from every updater.
        Say(answer.object, L"ASPI manager: " + device.path + L": " + answer.object +
                               L" was made by " + answer.owner +
                               L", who is not an administrator; it is not honoured");
        handles.push_back(answer.handle);
        continue;
      case ClaimState::Held:
        release();
        Report(device.path, kErrorAlreadyExists);
        return Claimed::Held;
      case ClaimState::Unopenable:
        release();
        Say(device.path, L"ASPI manager: " + device.path + L": another program holds " +
                             answer.object +
                             L", which this account may not open; the drive is not offered");
        return Claimed::Held;
      case ClaimState::Failed:
        release();
        Report(device.path, answer.error);
        return Claimed::No;
    }
  }
  release();
  Say(device.path, L"ASPI manager: " + device.path +
                       L": other accounts hold every name it can be claimed by; the drive is "
                       L"not offered");
  return Claimed::Held;
}

std::vector<ProbedDevice> Manager::Probe() {
  return ProbeDevices(
      io_, [this](const std::wstring& path, std::uint32_t error) { Report(path, error); });
}

void Manager::Report(const std::wstring& path, std::uint32_t error) {
  Say(path, L"ASPI manager: " + path + L": " + Reason(error) + L"; the drive is not offered");
}

void Manager::Say(const std::wstring& key, const std::wstring& line) {
  if (reported_.insert(key).second) {
    io_.Report(line);
  }
}

// The request is the core's copy, checked against this bus: its device exists and its
// lengths fit.
std::uint8_t Manager::Perform(SRB_ExecSCSICmd& request) {
  Link& link = bus_.Find(request.SRB_HaId, request.SRB_Target)->link;
  ProbedDevice& probed = link.probed;
  if (probed.handle == nullptr && !Reattach(link)) {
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

// The drive that went, under whichever name the system gives it now: at its address, on its
// port, with its vendor and product. Another drive there is never sent a command, however
// alike: a drive of the same model plugged into another port while ours was gone may take its
// address, and the command meant for ours (the flash's next step) would go to it.
bool Manager::Reattach(Link& link) {
  // Where the system told no port (under Wine, whose devices have no device instance) or no
  // identification when the drive was numbered, nothing tells it from another: none is taken.
  if (!Recognisable(link.probed)) {
    if (!link.refusalReported) {
      link.refusalReported = true;
      io_.Report(L"ASPI manager: " + link.probed.path +
                 L": the drive has gone, and the system gave no port and identification to know "
                 L"it again by; it is not looked for");
    }
    return false;
  }
  bool found = false;
  for (ProbedDevice& probed : Probe()) {
    if (!found && SameDrive(link.probed, probed)) {
      link.probed = probed;
      found = true;
      continue;
    }
    if (probed.address == link.probed.address && !link.refusalReported) {
      link.refusalReported = true;
      io_.Report(L"ASPI manager: " + probed.path + L": the drive at the address of " +
                 link.probed.path +
                 L" is on another port or of another model than the one that went; it is not "
                 L"used");
    }
    io_.Close(probed.handle);
  }
  return found;
}

}  // namespace aspi::spti
