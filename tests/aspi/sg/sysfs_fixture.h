// A directory laid out like the parts of sysfs and /dev that the manager reads:
//   sys/class/scsi_generic/sgN/device -> ../../../devices/<port>/hostH/targetH:C:T/H:C:T:L,
//   holding "type", "vendor" and "model"
//   dev/sgN
// with the device that the kernel has behind each node, and a pass-through that stands for
// the kernel: it records what the manager asks of it and answers as scripted.
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aspi/sg/passthrough.h"
#include "aspi/sg/sysfs.h"
#include "tests/aspi/sim/temp_dir.h"

namespace sg_testing {

namespace fs = std::filesystem;

class SysfsFixture {
 public:
  SysfsFixture() {
    fs::create_directories(sys() / "class" / "scsi_generic");
    fs::create_directories(sys() / "devices");
    fs::create_directories(dev());
  }

  fs::path sys() const { return fs::path(dir_.path()) / "sys"; }
  fs::path dev() const { return fs::path(dir_.path()) / "dev"; }
  std::string Node(std::uint32_t n) const { return (dev() / ("sg" + std::to_string(n))).string(); }

  // A generic node for the device at this address, with its peripheral device type, hanging
  // from a port (by default one of its host's own: "platform/port<H>"), identified as a VYK
  // CD-RW CRX4 until Identify says otherwise.
  void AddNode(std::uint32_t n, const std::string& address, int type, std::string port = {}) {
    const aspi::sg::ScsiAddress a = *aspi::sg::ParseAddress(address);
    if (port.empty())
      port = "platform/port" + std::to_string(a.host);
    const std::string host = "host" + std::to_string(a.host);
    const fs::path relative = fs::path(port) / host /
                              ("target" + std::to_string(a.host) + ":" + std::to_string(a.channel) +
                               ":" + std::to_string(a.target)) /
                              address;
    devices_[address] = sys() / "devices" / relative;
    const fs::path device = devices_[address];
    fs::create_directories(device);
    std::ofstream(device / "type") << type << "\n";
    Identify(address, "VYK", "CD-RW CRX4");
    AddLink("sg" + std::to_string(n), "../../../devices/" + relative.string());
    Rebind(n, address, type);
  }
  // The vendor and model the kernel read from the device at this address.
  void Identify(const std::string& address, const std::string& vendor, const std::string& model) {
    const fs::path device = devices_.at(address);
    std::ofstream(device / "vendor") << vendor << "\n";
    std::ofstream(device / "model") << model << "\n";
  }
  void Revision(const std::string& address, const std::string& revision) {
    std::ofstream(devices_.at(address) / "rev") << revision << "\n";
  }
  // The unit serial number the kernel read (VPD page 80h).
  void Serial(const std::string& address, const std::string& serial) {
    std::ofstream(devices_.at(address) / "vpd_pg80") << serial << "\n";
  }
  // A class entry with any name and link target, for entries that must be passed over.
  void AddLink(const std::string& name, const std::string& linkTarget) {
    const fs::path entry = sys() / "class" / "scsi_generic" / name;
    fs::create_directories(entry);
    fs::create_directory_symlink(linkTarget, entry / "device");
  }
  void RemoveNode(std::uint32_t n) {
    fs::remove_all(sys() / "class" / "scsi_generic" / ("sg" + std::to_string(n)));
  }
  // The kernel now has another device behind the node; sysfs as read before still names the
  // old one.
  void Rebind(std::uint32_t n, const std::string& address, int type) {
    std::lock_guard lock(mutex_);
    behind_[Node(n)] = {.address = *aspi::sg::ParseAddress(address),
                        .type = static_cast<std::uint8_t>(type)};
  }
  // What the kernel says of the node's device; none for a node it never had.
  std::optional<aspi::sg::Identity> Behind(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = behind_.find(path);
    return found == behind_.end() ? std::nullopt : std::optional(found->second);
  }

 private:
  testing_support::TempDir dir_;
  std::map<std::string, fs::path> devices_;  // by address, the device's directory
  mutable std::mutex mutex_;
  std::map<std::string, aspi::sg::Identity> behind_;
};

// What the manager asked of the kernel, and scripted answers. A command counts as seen once
// it is submitted; its responder runs when its result is collected, and may fill the data
// and sense buffers of the submission.
class FakePassthrough final : public aspi::sg::Passthrough {
 public:
  struct Seen {
    std::string path;
    std::vector<std::uint8_t> cdb;
    aspi::sg::Direction direction;
    std::size_t length;
    std::uint32_t timeoutMs;
  };
  // The number of times each call was made, whatever it answered.
  struct Calls {
    int submit = 0;
    int wait = 0;
    int collect = 0;
    int exchange = 0;
  };
  using Responder =
      std::function<aspi::sg::IoOutcome(const std::string& path, const aspi::sg::CommandIo&)>;

  explicit FakePassthrough(const SysfsFixture& tree) : tree_(tree) {}

  // Paths whose open or lock fails, with the errno.
  std::map<std::string, int> openErrors;
  std::map<std::string, int> lockErrors;
  // Answers that the next calls give instead of doing their work (EINTR, EAGAIN, ...), in
  // order. Set them before the commands they are for are sent.
  std::deque<int> submitErrors;
  std::deque<int> waitErrors;
  std::deque<int> collectErrors;
  // An interrupted exchange (EINTR) has sent its command; any other error refused it.
  std::deque<int> exchangeErrors;
  // Answers every command; by default GOOD with nothing transferred. An outcome with an error
  // is the read's error.
  Responder respond = [](const std::string&, const aspi::sg::CommandIo&) {
    return aspi::sg::IoOutcome{};
  };

  aspi::sg::OpenResult Open(const std::string& path) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(path);
    if (const auto e = openErrors.find(path); e != openErrors.end()) {
      return {-1, e->second};
    }
    const int fd = nextFd_++;
    paths_[fd] = path;
    // An open node stays its device's, whatever the kernel does with the number later.
    const std::optional<aspi::sg::Identity> id = tree_.Behind(path);
    identities_[fd] = id ? *id : aspi::sg::Identity{.error = ENODEV, .address = {}, .type = 0};
    return {fd, 0};
  }
  aspi::sg::Identity Identify(int fd) override {
    std::lock_guard lock(mutex_);
    return identities_.at(fd);
  }
  int Lock(int fd) override {
    std::lock_guard lock(mutex_);
    const std::string& path = paths_.at(fd);
    const auto e = lockErrors.find(path);
    if (e != lockErrors.end()) {
      return e->second;
    }
    locked_.push_back(path);
    return 0;
  }
  int Submit(int fd, const aspi::sg::CommandIo& io) override {
    std::lock_guard lock(mutex_);
    ++calls_.submit;
    if (const int error = Scripted(submitErrors); error != 0) {
      return error;
    }
    const std::string& path = paths_.at(fd);
    seen_.push_back(
        {path, {io.cdb.begin(), io.cdb.end()}, io.direction, io.data.size(), io.timeoutMs});
    pending_[fd] = io;
    return 0;
  }
  int Wait(int) override {
    std::lock_guard lock(mutex_);
    ++calls_.wait;
    return Scripted(waitErrors);
  }
  int Collect(int fd, aspi::sg::IoOutcome& outcome) override {
    std::string path;
    aspi::sg::CommandIo io;
    {
      std::lock_guard lock(mutex_);
      ++calls_.collect;
      if (const int error = Scripted(collectErrors); error != 0) {
        return error;
      }
      path = paths_.at(fd);
      io = pending_.at(fd);
      pending_.erase(fd);
    }
    return Answer(path, io, outcome);
  }
  int Exchange(int fd, const aspi::sg::CommandIo& io, aspi::sg::IoOutcome& outcome) override {
    std::string path;
    {
      std::lock_guard lock(mutex_);
      ++calls_.exchange;
      const int error = Scripted(exchangeErrors);
      path = paths_.at(fd);
      if (error == 0 || error == EINTR) {
        seen_.push_back(
            {path, {io.cdb.begin(), io.cdb.end()}, io.direction, io.data.size(), io.timeoutMs});
      }
      if (error != 0) {
        return error;
      }
    }
    return Answer(path, io, outcome);
  }
  void Close(int fd) override {
    std::lock_guard lock(mutex_);
    closed_.push_back(paths_.at(fd));
  }

  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<std::string> locked() const {
    std::lock_guard lock(mutex_);
    return locked_;
  }
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<std::string> closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  Calls calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // The responder's answer for a command whose result is taken now.
  int Answer(const std::string& path, const aspi::sg::CommandIo& io, aspi::sg::IoOutcome& outcome) {
    const aspi::sg::IoOutcome answer = respond(path, io);
    if (answer.error != 0) {
      return answer.error;
    }
    outcome.scsiStatus = answer.scsiStatus;
    outcome.hostStatus = answer.hostStatus;
    outcome.driverStatus = answer.driverStatus;
    outcome.senseWritten = answer.senseWritten;
    outcome.resid = answer.resid;
    return 0;
  }
  static int Scripted(std::deque<int>& errors) {
    if (errors.empty()) {
      return 0;
    }
    const int error = errors.front();
    errors.pop_front();
    return error;
  }

  const SysfsFixture& tree_;
  mutable std::mutex mutex_;
  int nextFd_ = 100;
  std::map<int, std::string> paths_;
  std::map<int, aspi::sg::Identity> identities_;
  std::map<int, aspi::sg::CommandIo> pending_;
  std::vector<std::string> opened_;
  std::vector<std::string> locked_;
  std::vector<std::string> closed_;
  std::vector<Seen> seen_;
  Calls calls_;
};

}  // namespace sg_testing
