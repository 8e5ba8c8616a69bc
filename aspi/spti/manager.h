// The ASPI manager over the storage drivers' SCSI pass-through: the manager core (aspi/core)
// over the CD-ROM devices that the system names. It opens them and numbers adapters (ports)
// and targets once, when it is built, and keeps the devices open. The adapter inquiry and the
// device-type scan are answered within the call; an execute request is queued and the call
// returns SS_PENDING: the core's worker thread passes the command through to the device and
// writes SRB_Status last.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "aspi/abi.h"
#include "aspi/core/executor.h"
#include "aspi/core/held_devices.h"
#include "aspi/core/manager_core.h"
#include "aspi/core/offered_devices.h"
#include "aspi/spti/device_io.h"
#include "aspi/spti/discovery.h"
#include "aspi/spti/pass_through.h"

namespace aspi::spti {

class Manager final : private core::Executor {
 public:
  explicit Manager(DeviceIo& io);
  ~Manager() override;
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The two entry points.
  std::uint32_t SupportInfo() const { return core_.SupportInfo(); }
  std::uint32_t Send(void* request) { return core_.Send(request); }
  // See core::ManagerCore::OnStopBegun.
  void OnStopBegun(std::function<void()> begun) { core_.OnStopBegun(std::move(begun)); }
  // The drives left to the other program that holds them, as the manager found them when it
  // was built; named by the path it tried.
  const core::HeldDevices& Held() const { return held_; }

 private:
  // An offered device as the system names it and as it was when numbered (by which alone it is
  // taken again once it has gone), the handle it is reached through now (null once it has
  // gone), and this program's claim on its address with the objects of other accounts that
  // stood under the address's earlier names, all held until the manager goes.
  struct Link {
    ProbedDevice probed;
    std::vector<DeviceHandle> claims;
    bool refusalReported = false;  // why the drive is not taken again has been said
  };
  using Bus = core::OfferedDevices<Link>;

  enum class Claimed { Yes, Held, No };

  // Carrying out a request, on the core's worker.
  std::uint8_t Perform(SRB_ExecSCSICmd& request) override;
  bool Reattach(Link& link);
  // The devices the system names now; each failure is reported once.
  std::vector<ProbedDevice> Probe();
  void Report(const std::wstring& path, std::uint32_t error);
  // A line said once for each key.
  void Say(const std::wstring& key, const std::wstring& line);
  // This program's claim on a probed device's address, its handles added to `handles`: the
  // first of the address's names that it can make, past names that another account made (they
  // prove nothing, and are held open). Held, reported, when an updater of ours holds the name or
  // the name is one this account may not open; No, reported, when no claim could be made.
  Claimed Claim(const ProbedDevice& device, std::vector<DeviceHandle>& handles);

  DeviceIo& io_;
  // Numbered in the constructor's body; every device it offers is a CD-ROM device.
  Bus bus_{"SCSI PORT "};
  std::set<std::wstring> reported_;  // paths whose failure was reported
  core::HeldDevices held_;           // made in the constructor, only read afterwards
  PassThrough passThrough_;          // touched only by the worker
  // Last: its worker starts once the members above exist; the constructor's body numbers the
  // bus before any request can reach it.
  core::ManagerCore core_;
};

}  // namespace aspi::spti
