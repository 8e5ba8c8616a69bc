// The ASPI manager over the kernel's SCSI generic driver: the manager for real drives
// (aspi/core/system_manager.h) over the system calls below. Its devices are the nodes that sysfs
// lists, each kept open and locked; a drive's port and identity are what sysfs says of its node.
// The kernel removes a drive that resets and probes it anew, so the first request after a node
// went waits for the device to come back. The worker takes no catchable signal.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "aspi/core/results.h"
#include "aspi/core/system_manager.h"
#include "aspi/sg/passthrough.h"
#include "os/report.h"

namespace aspi::sg {

// Where the manager looks. The shipped library always uses the defaults; tests point it at
// a directory laid out like sysfs and at their own pass-through.
struct Environment {
  std::filesystem::path sysfsRoot = "/sys";
  std::filesystem::path deviceDirectory = "/dev";
  Passthrough* passthrough = nullptr;  // null: the kernel's
  // Where each problem that leaves a device unoffered is named, one line each: standard error
  // and the system log.
  std::function<void(std::string_view line)> report = os::ReportFailure;
  // How long a request waits for a device whose node went under the previous command to
  // appear again: the kernel removes a drive that resets and probes it anew.
  std::chrono::milliseconds reprobeWait = std::chrono::seconds(10);
};

// The largest transfer of one request.
inline constexpr std::uint32_t kMaxTransfer = 64 * 1024;
using core::SS_NO_ADAPTERS;

// The kernel's side of the manager: sysfs and the generic driver.
class LinuxSystem {
 public:
  using Text = std::string;
  // A node as sysfs lists it.
  struct Listed {
    std::string name;  // its path
    core::DeviceAddress address;
    std::uint8_t type = 0;
    std::uint32_t node = 0;
  };
  using Device = int;  // the node's descriptor
  struct Claims {};    // the node's lock, which goes with the descriptor
  using Raw = IoOutcome;

  explicit LinuxSystem(Environment environment);

  core::SystemSettings Settings() const;
  core::Listing<Listed> Enumerate(core::Reports<Text>& reports);
  core::Opening<Device, Text> Open(const Listed& listed);
  core::DriveIdentity Identify(const Listed& listed);
  core::Claimed<Text> Claim(Device& fd, const Listed& listed, Claims& claims,
                            core::Reports<Text>& reports);
  core::Sent<Raw> Send(Device& fd, const core::SystemCommand& command);
  core::CommandResult Status(const core::Sent<Raw>& sent, core::Shortfall shortfall) const;
  void Close(Device& fd);
  void Release(Claims&) {}
  void Report(const Text& line);

 private:
  Environment env_;
  Passthrough& passthrough_;
  bool listed_ = false;  // the bus has been listed once
  std::array<std::uint8_t, 32> sense_{};
};

class Manager final : public core::SystemManager<LinuxSystem> {
 public:
  explicit Manager(Environment environment = {}) : SystemManager(std::move(environment)) {}
};

}  // namespace aspi::sg
