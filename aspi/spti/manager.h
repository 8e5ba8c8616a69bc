// The ASPI manager over the storage drivers' SCSI pass-through: the manager for real drives
// (aspi/core/system_manager.h) over the system calls below. Its devices are the CD-ROM devices
// that the system names (discovery.h), each kept open; this program's claim on a drive is a
// named object per address that every program of ours makes first; a drive's port is what its
// device instance path says of where it sits, its identity the vendor and product the class
// driver read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "aspi/core/results.h"
#include "aspi/core/system_manager.h"
#include "aspi/spti/device_io.h"
#include "aspi/spti/discovery.h"
#include "aspi/spti/pass_through.h"

namespace aspi::spti {

// The system's side of the manager: its device names, claims and pass-through.
class WindowsSystem {
 public:
  using Text = std::wstring;

  // Closes a handle that listing opened and the manager did not take.
  struct HandleCloser {
    DeviceIo* io = nullptr;
    void operator()(DeviceHandle handle) const { io->Close(handle); }
  };
  // A device as probing found it, open until the manager takes it.
  struct Listed {
    std::wstring name;  // the name it was opened by
    core::DeviceAddress address;
    std::uint8_t type = DTYPE_CDROM;
    ProbedDevice probed;
    std::unique_ptr<void, HandleCloser> handle;
  };
  using Device = Target;
  // This program's claims on the drive's addresses, with the objects of other accounts that
  // stood under the names passed over, all held until the manager goes.
  struct Claims {
    std::vector<DeviceHandle> handles;
    std::vector<core::DeviceAddress> addresses;
  };
  using Raw = CommandOutcome;

  explicit WindowsSystem(DeviceIo& io) : io_(io) {}

  core::SystemSettings Settings() const;
  core::Listing<Listed> Enumerate(core::Reports<Text>& reports);
  core::Opening<Device, Text> Open(Listed& listed);
  core::DriveIdentity Identify(const Listed& listed);
  core::Claimed<Text> Claim(Device& device, const Listed& listed, Claims& claims,
                            core::Reports<Text>& reports);
  core::Sent<Raw> Send(Device& device, const core::SystemCommand& command);
  core::CommandResult Status(const core::Sent<Raw>& sent, core::Shortfall shortfall) const;
  void Close(Device& device);
  void Release(Claims& claims);
  void Report(const Text& line) { io_.Report(line); }

 private:
  DeviceIo& io_;
  PassThrough passThrough_;  // touched only by the request that runs
};

class Manager final : public core::SystemManager<WindowsSystem> {
 public:
  explicit Manager(DeviceIo& io) : SystemManager(io) {}
};

}  // namespace aspi::spti
