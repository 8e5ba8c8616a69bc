// The ASPI manager over the kernel's SCSI generic driver: the manager core (aspi/core) over
// the devices that sysfs lists. It numbers adapters and targets once, when it is built, and
// keeps every usable device node open and locked. The adapter inquiry and the device-type
// scan are answered within the call. An execute request returns SS_PENDING: when nothing else
// is queued or running, the calling thread passes the command through the generic driver and
// writes SRB_Status last before the call returns (no hand-off between threads); otherwise,
// and always for the commands that program the flash, the core's one worker thread, which
// takes no catchable signal, does so in order.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "aspi/abi.h"
#include "aspi/core/executor.h"
#include "aspi/core/held_devices.h"
#include "aspi/core/manager_core.h"
#include "aspi/core/offered_devices.h"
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

class Manager final : private core::Executor {
 public:
  explicit Manager(Environment environment = {});
  ~Manager() override;
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The two entry points.
  std::uint32_t SupportInfo() const { return core_.SupportInfo(); }
  std::uint32_t Send(void* request) { return core_.Send(request); }
  // See core::ManagerCore::OnStopBegun.
  void OnStopBegun(std::function<void()> begun) { core_.OnStopBegun(std::move(begun)); }
  // The drives left to the other program that holds them.
  const core::HeldDevices& Held() const { return held_; }

 private:
  // The node an offered device is reached through now.
  struct Link {
    std::uint32_t node = 0;
    int fd = -1;  // -1 once the node has gone
    // The node went under a command, perhaps for a reset that the kernel answers by probing
    // the device anew: the next request waits for the device once.
    bool reprobing = false;
    // Where the device is now; the port it hangs from and its vendor, model and serial, by
    // which alone it is known again, at its address or under a new host.
    ScsiAddress address;
    std::string identity;
    std::string port;
  };
  using Bus = core::OfferedDevices<Link>;

  // Carrying out a request, one at a time.
  std::uint8_t Perform(SRB_ExecSCSICmd& request) override;
  bool KeepsOnWorker(const SRB_ExecSCSICmd& request) const override;
  IoOutcome Pass(Bus::Device& device, const CommandIo& io);
  bool Reattach(Bus::Device& device);
  // Opens, checks and locks the node that sysfs names for the expected device: its
  // descriptor, or -1 (the reason reported where asked).
  int OpenNode(const GenericNode& expected, bool report = true);
  // Names a bus with no CD-class device to offer, and why.
  void ReportEmptyBus(std::span<const GenericNode> nodes);
  void Report(std::uint32_t node, const std::string& path, const std::string& problem);

  Environment env_;
  Passthrough& passthrough_;
  // Numbered in the constructor's body; the links are touched only by the request that runs
  // (the core runs one at a time).
  Bus bus_{"SCSI HOST "};
  std::set<std::uint32_t> reported_;  // nodes whose failure was reported
  core::HeldDevices held_;
  // Every SCSI host seen so far: a device that comes back under a host not among them may be
  // one of ours plugged in again.
  std::vector<std::uint32_t> knownHosts_;
  std::array<std::uint8_t, 32> sense_{};
  std::atomic<bool> stopping_ = false;  // ends a wait for a device at release
  // Last: its worker starts once the members above exist; the constructor's body maps the bus
  // before any request can reach it.
  core::ManagerCore core_;
};

}  // namespace aspi::sg
