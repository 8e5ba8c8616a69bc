#include "aspi/spti/manager.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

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

std::wstring Unoffered(const std::wstring& path, const std::wstring& why) {
  return L"ASPI manager: " + path + L": " + why + L"; the drive is not offered";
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

// A text of the system's in eight bits, every character kept apart: what a comparison reads.
std::string Exact(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80 && c != L'\\') {
      out += static_cast<char>(c);
    } else {
      std::array<char, 12> escaped{};
      std::snprintf(escaped.data(), escaped.size(), "\\%X;", static_cast<unsigned>(code));
      out += escaped.data();
    }
  }
  return out;
}

}  // namespace

core::SystemSettings WindowsSystem::Settings() const {
  return {.managerId = kManagerId, .adapterPrefix = "SCSI PORT ", .maxTransfer = kMaxTransfer};
}

// Every device the system names, opened. A name that another program keeps to itself (it
// opened the drive sharing it with nobody) is told with the address behind it, where that can
// be read.
core::Listing<WindowsSystem::Listed> WindowsSystem::Enumerate(core::Reports<Text>& reports) {
  core::Listing<Listed> listing;
  const std::vector<ProbedDevice> probed =
      ProbeDevices(io_, [&](const std::wstring& path, std::uint32_t error) {
        reports.Say(path, Unoffered(path, Reason(error)));
        if (error == kErrorSharingViolation) {
          listing.refused.push_back({Narrow(path), AddressBehind(io_, path)});
        }
      });
  for (const ProbedDevice& device : probed) {
    listing.devices.push_back({device.path, device.address, DTYPE_CDROM, device,
                               std::unique_ptr<void, HandleCloser>(device.handle, {&io_})});
  }
  return listing;
}

core::Opening<WindowsSystem::Device, WindowsSystem::Text> WindowsSystem::Open(Listed& listed) {
  return {.device = Target{listed.handle.release(), listed.address, listed.probed.alignmentMask}};
}

core::DriveIdentity WindowsSystem::Identify(const Listed& listed) {
  const std::optional<Identification>& id = listed.probed.identification;
  return {Exact(InstancePort(listed.probed.instance)),
          id ? id->vendor + "\t" + id->product : std::string()};
}

// The first of the address's names that this program can make, past names that another account
// made (they prove nothing, and are held open). Held when an updater of ours holds the name or
// the name is one this account may not open. An address already claimed is this program's.
core::Claimed<WindowsSystem::Text> WindowsSystem::Claim(Device&, const Listed& listed,
                                                        Claims& claims,
                                                        core::Reports<Text>& reports) {
  const core::DeviceAddress& address = listed.address;
  if (std::find(claims.addresses.begin(), claims.addresses.end(), address) !=
      claims.addresses.end()) {
    return {.state = core::ClaimState::Taken};
  }
  // What this attempt held open goes when the drive is not its to offer: the objects of other
  // accounts stay for as long as the updater that holds the drive keeps them open.
  const std::size_t before = claims.handles.size();
  const auto release = [&] {
    for (std::size_t i = before; i < claims.handles.size(); ++i) {
      io_.Close(claims.handles[i]);
    }
    claims.handles.resize(before);
  };
  const std::wstring& path = listed.name;
  const auto held = [&](const std::wstring& line) {
    release();
    return core::Claimed<Text>{
        .state = core::ClaimState::Held, .problem = line, .heldAs = Narrow(path)};
  };
  for (unsigned number = 1; number <= kClaimNames; ++number) {
    const ClaimAnswer answer = io_.Claim(ClaimName(address, number));
    switch (answer.state) {
      case ClaimState::Made:
        claims.handles.push_back(answer.handle);
        claims.addresses.push_back(address);
        return {.state = core::ClaimState::Taken};
      case ClaimState::NotOurs:
        // Anyone may make a name in the namespace that every session sees: one made by an
        // account that cannot update drives would otherwise keep them from every updater.
        reports.Say(answer.object, L"ASPI manager: " + path + L": " + answer.object +
                                       L" was made by " + answer.owner +
                                       L", who is not an administrator; it is not honoured");
        claims.handles.push_back(answer.handle);
        continue;
      case ClaimState::Held:
        return held(Unoffered(path, Reason(kErrorAlreadyExists)));
      case ClaimState::Unopenable:
        return held(L"ASPI manager: " + path + L": another program holds " + answer.object +
                    L", which this account may not open; the drive is not offered");
      case ClaimState::Failed:
        release();
        return {.state = core::ClaimState::Refused,
                .problem = Unoffered(path, Reason(answer.error))};
    }
  }
  return held(L"ASPI manager: " + path +
              L": other accounts hold every name it can be claimed by; the drive is not offered");
}

core::Sent<WindowsSystem::Raw> WindowsSystem::Send(Device& device,
                                                   const core::SystemCommand& command) {
  const CommandOutcome outcome = passThrough_.Send(io_, device, command);
  return {.raw = outcome,
          .carried = outcome.error == 0,
          .moved = outcome.moved,
          .gone = outcome.error != 0 && DeviceGone(outcome.error),
          .sense = outcome.sense};
}

core::CommandResult WindowsSystem::Status(const core::Sent<Raw>& sent,
                                          core::Shortfall shortfall) const {
  return MapOutcome(sent.raw, shortfall);
}

void WindowsSystem::Close(Device& device) {
  io_.Close(device.handle);
  device.handle = nullptr;
}

void WindowsSystem::Release(Claims& claims) {
  for (const DeviceHandle handle : claims.handles) {
    io_.Close(handle);
  }
  claims.handles.clear();
}

}  // namespace aspi::spti
