// An ASPI manager for real drives over any system: the manager core (manager_core.h) over the
// devices a system lists, with everything that is the same on every system. It numbers the
// devices once, when it is built; takes each one it can open and claim; names each device it
// cannot use once, and the ones another program holds to the program (held_devices.h); carries
// out one command at a time with the caller's bytes in a data-in's buffer, zeros past what the
// system says moved, and the shortfall read from that; lets a device that went go, never sends
// the command that found it gone again, and takes on a later request only the drive that went.
//
// The system (System) is its system calls and nothing of this; aspi/README.md says what it
// writes. It provides:
//   Text                 how the system writes names and reports (std::string, std::wstring)
//   Listed               one device as listing it tells: `name` (Text), `address`
//                        (DeviceAddress), `type` (peripheral device type), and its own
//   Device               an open device, what a command is sent through
//   Claims               this program's claim on a device (what another updater of ours meets)
//   Raw                  the system's answer to one command
//   Settings()           the manager's identifier, the adapters' prefix, the worker's start, how
//                        long the first request after a device went waits for it
//   Enumerate(reports)   Listing<Listed>: the devices the system lists now
//   Open(listed)         Opening<Device, Text>: opened, and checked to be the device listed
//   Identify(listed)     DriveIdentity: its port and identity
//   Claim(device, listed, claims, reports)
//                        Claimed<Text>: this program's, or held, or refused; `claims` are the
//                        device's claims so far (empty when it is first taken)
//   Send(device, command)  Sent<Raw>
//   Status(sent, shortfall)  CommandResult: the system's answer as the request's status
//   Close(device)        the device is no longer reached through it
//   Release(claims)      the claims go
//   Report(line)         one line for whoever looks
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "aspi/abi.h"
#include "aspi/core/executor.h"
#include "aspi/core/held_devices.h"
#include "aspi/core/manager_core.h"
#include "aspi/core/offered_devices.h"
#include "aspi/core/request.h"
#include "aspi/core/results.h"
#include "aspi/core/system_parts.h"
#include "aspi/core/timeouts.h"

namespace aspi::core {

struct SystemSettings {
  TextField managerId{};
  std::string adapterPrefix;  // an adapter's identifier before its system number
  std::uint32_t maxTransfer = 0;
  // Runs first on the worker thread (see Settings::workerStart).
  void (*workerStart)() = nullptr;
  // How long the first request after a device went waits for it to be listed again, where the
  // system takes a drive that resets away and probes it anew; zero: it looks once.
  std::chrono::milliseconds reprobeWait{0};
  std::chrono::milliseconds reprobePoll{50};
};

// The start of every line a manager says.
inline constexpr std::string_view kReportPrefix = "ASPI manager: ";

template <typename System>
class SystemManager : private Executor {
 public:
  using Text = typename System::Text;
  using Listed = typename System::Listed;
  using Device = typename System::Device;
  using Claims = typename System::Claims;

  SystemManager(const SystemManager&) = delete;
  SystemManager& operator=(const SystemManager&) = delete;

  ~SystemManager() override {
    // A command with the system runs to its end or its time-out; the worker stops after it,
    // and requests that never reached the system end as aborted rather than stay pending.
    stopping_ = true;
    core_.Stop();
    for (auto& device : bus_.Devices()) {
      LetGo(device.link);
    }
  }

  // The two entry points.
  std::uint32_t SupportInfo() const { return core_.SupportInfo(); }
  std::uint32_t Send(void* request) { return core_.Send(request); }
  // See ManagerCore::OnStopBegun.
  void OnStopBegun(std::function<void()> begun) { core_.OnStopBegun(std::move(begun)); }
  // The drives left to the other program that holds them, as the manager found them when it was
  // built.
  const HeldDevices& Held() const { return held_; }

 protected:
  template <typename... Args>
  explicit SystemManager(Args&&... args)
      : system_(std::forward<Args>(args)...),
        settings_(system_.Settings()),
        bus_(settings_.adapterPrefix),
        core_(bus_, *this,
              {.managerId = settings_.managerId,
               .maxTransfer = settings_.maxTransfer,
               .completion = Completion::CallerWhenIdle,
               .workerStart = settings_.workerStart,
               .stayOnWorker = ProgramsFlash}) {
    Offer();
  }

 private:
  // An offered device: as it was listed when it was last taken, what it is known again by, how
  // it is reached now and this program's claim on it.
  struct Link {
    Listed listed;
    DriveIdentity identity;
    Device device;
    Claims claims;
    bool open = true;  // false once the device has gone
    // The device went under a command, perhaps for a reset that the system answers by probing
    // it anew: the next request waits for it once.
    bool reprobing = false;
    bool refusalReported = false;  // why no drive is taken for it has been said
  };
  using Bus = OfferedDevices<Link>;

  void Offer() {
    Listing<Listed> listing = system_.Enumerate(reports_);
    // Every address listed, for the names that refused below.
    std::vector<DeviceAddress> named;
    for (const Listed& listed : listing.devices) {
      knownHosts_.push_back(listed.address.host);
      named.push_back(listed.address);
    }
    std::vector<typename Bus::Offer> offers;
    for (Listed& listed : listing.devices) {
      // A device the numbering cannot express is not even opened.
      if (!Addressable(listed.address)) {
        continue;
      }
      Claims claims{};
      std::optional<Device> device = Take(listed, claims, true);
      if (device) {
        DriveIdentity identity = system_.Identify(listed);
        const DeviceAddress address = listed.address;
        const std::uint8_t type = listed.type;
        offers.push_back(
            {address, type,
             Link{std::move(listed), std::move(identity), std::move(*device), std::move(claims)}});
      }
    }
    // A drive that another program keeps to itself refuses each of its names alike: it is named
    // once, under the first that refused, and not at all when another of its names opened. A
    // name whose drive's address could not be read is named as it is.
    for (const RefusedName& refused : listing.refused) {
      if (refused.address) {
        if (std::find(named.begin(), named.end(), *refused.address) != named.end()) {
          continue;
        }
        named.push_back(*refused.address);
      }
      held_.Add(refused.name, {});
    }
    // A host past the numbering's end: the device and its claim go.
    bus_.Number(std::move(offers), [this](Link& link) { LetGo(link); });
  }

  // Opens and claims a listed device; none, said under its name, when either fails. A device
  // that another program holds is named to the program when the bus is first numbered.
  std::optional<Device> Take(Listed& listed, Claims& claims, bool numbering) {
    Opening<Device, Text> opening = system_.Open(listed);
    if (!opening.device) {
      reports_.Say(listed.name, opening.problem);
      return std::nullopt;
    }
    Claimed<Text> claimed = system_.Claim(*opening.device, listed, claims, reports_);
    if (claimed.state == ClaimState::Taken) {
      return std::move(opening.device);
    }
    system_.Close(*opening.device);
    if (claimed.state == ClaimState::Held && numbering && listed.type == DTYPE_CDROM) {
      held_.Add(claimed.heldAs, claimed.identification);
    }
    reports_.Say(listed.name, claimed.problem);
    return std::nullopt;
  }

  void LetGo(Link& link) {
    if (link.open) {
      system_.Close(link.device);
      link.open = false;
    }
    system_.Release(link.claims);
  }

  // The request is the core's copy, checked against this bus: its device exists and its
  // lengths fit. The core runs one request at a time, on its worker or on the caller's thread.
  std::uint8_t Perform(SRB_ExecSCSICmd& request) override {
    Link& link = bus_.Find(request.SRB_HaId, request.SRB_Target)->link;
    if (!link.open && !Reattach(link)) {
      // Not back yet: nothing is sent, and the next request looks again.
      return WriteResult(request, Failed(Category::SystemError, HASTAT_BUS_RESET), {});
    }
    SystemCommand command;
    command.cdb = CdbOf(request);
    command.direction = DirectionOf(request.SRB_Flags);
    if (command.direction != Direction::None) {
      command.data = {request.SRB_BufPointer, request.SRB_BufLen};
    }
    command.timeoutMs = TimeoutFor(command.cdb);

    const auto sent = system_.Send(link.device, command);
    // A device that has gone is not asked again through its old handle: the command may have
    // reached it (a drive that resets after programming), so it is not sent again either, and
    // the next request looks for the device.
    if (sent.gone) {
      system_.Close(link.device);
      link.open = false;
      link.reprobing = settings_.reprobeWait.count() > 0;
    }
    // What the system says moved is outside input: never past what was sent. What the device
    // did not send is not left as older bytes that could pass for its answer.
    const std::size_t moved = sent.carried ? std::min(sent.moved, command.data.size()) : 0;
    if (sent.carried && command.direction == Direction::In) {
      ZeroPastTransferred(command.data, moved);
    }
    const Shortfall shortfall =
        sent.carried ? ShortfallOf(command.direction, command.data.size(), moved) : Shortfall::None;
    return WriteResult(request, system_.Status(sent, shortfall), sent.sense);
  }

  // The first request after a device went may wait for the system to list it again: on the
  // worker, so that the host's call returns at once and its bounded wait and abort hold.
  bool KeepsOnWorker(const SRB_ExecSCSICmd& request) const override {
    const auto* device = bus_.Find(request.SRB_HaId, request.SRB_Target);
    return device != nullptr && device->link.reprobing;
  }

  // A drive that resets may be gone from the system's list for a moment while it is probed
  // again, and its new name may not be open to us at once: the first request after it went
  // gives the system that moment, saying nothing of what may yet come right; later ones, for a
  // device that stayed away, look once.
  bool Reattach(Link& link) {
    if (!link.identity.Known()) {
      Refuse(link, link.listed.name +
                       TextOf<Text>(": the drive has gone, and the system gave no port and "
                                    "identification to know it again by; it is not looked for"));
      return false;
    }
    const bool wait = std::exchange(link.reprobing, false);
    const auto deadline = std::chrono::steady_clock::now() +
                          (wait ? settings_.reprobeWait : std::chrono::milliseconds(0));
    for (;;) {
      const bool last = stopping_ || std::chrono::steady_clock::now() >= deadline;
      reports_.Quiet(!last);
      const bool found = TakeAgain(link);
      reports_.Quiet(false);
      if (found) {
        return true;
      }
      if (last) {
        return false;
      }
      std::this_thread::sleep_for(settings_.reprobePoll);
    }
  }

  // Only the drive that went: at its address, or (a drive unplugged and plugged in again) the one
  // drive alike on a host the system did not have before, each on its own port and with its own
  // identity. A drive at its address that is not it is never sent a command, nor is either of
  // two alike on new hosts.
  bool TakeAgain(Link& link) {
    Listing<Listed> listing = system_.Enumerate(reports_);
    const DeviceAddress& was = link.listed.address;
    Listed* atAddress = nullptr;
    Listed* returned = nullptr;
    bool returnedTwice = false;
    for (Listed& listed : listing.devices) {
      const DeviceAddress& now = listed.address;
      const bool here = now == was;
      const bool newHost =
          !here && now.channel == was.channel && now.target == was.target && now.lun == was.lun &&
          std::find(knownHosts_.begin(), knownHosts_.end(), now.host) == knownHosts_.end();
      if (!here && !newHost) {
        continue;
      }
      const bool same =
          listed.type == link.listed.type && SameDrive(link.identity, system_.Identify(listed));
      if (here && same) {
        atAddress = &listed;
      } else if (here) {
        Refuse(link, listed.name + TextOf<Text>(": the drive at the address of ") +
                         link.listed.name +
                         TextOf<Text>(" is on another port or of another model than the one "
                                      "that went; it is not used"));
      } else if (same) {
        returnedTwice = returned != nullptr;
        returned = &listed;
      }
    }
    Listed* chosen = atAddress != nullptr ? atAddress : (returnedTwice ? nullptr : returned);
    if (chosen == nullptr) {
      return false;
    }
    std::optional<Device> device = Take(*chosen, link.claims, false);
    if (!device) {
      return false;
    }
    knownHosts_.push_back(chosen->address.host);
    link.device = std::move(*device);
    link.listed = std::move(*chosen);
    link.open = true;
    return true;
  }

  // Says once for the device why no drive is taken for it.
  void Refuse(Link& link, const Text& line) {
    if (!std::exchange(link.refusalReported, true)) {
      reports_.SayNow(TextOf<Text>(kReportPrefix) + line);
    }
  }

  System system_;
  const SystemSettings settings_;
  Reports<Text> reports_{[this](const Text& line) { system_.Report(line); }};
  // Numbered in the constructor's body; the links are touched only by the request that runs.
  Bus bus_;
  HeldDevices held_;
  // Every host seen so far: a device that comes back under a host not among them may be one of
  // ours plugged in again.
  std::vector<std::uint32_t> knownHosts_;
  std::atomic<bool> stopping_ = false;  // ends a wait for a device at release
  // Last: its worker starts once the members above exist; the constructor's body numbers the
  // bus before any request can reach it.
  ManagerCore core_;
};

}  // namespace aspi::core
