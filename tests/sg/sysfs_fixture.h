// A directory laid out like the parts of sysfs and /dev that the manager reads:
//   sys/class/scsi_generic/sgN/device -> ../../../devices/H:C:T:L, holding "type"
//   dev/sgN
// and a pass-through that records what the manager asks of the kernel.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "aspi/sg/passthrough.h"
#include "tests/aspi/temp_dir.h"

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

  // A generic node for the device at this address, with its peripheral device type.
  void AddNode(std::uint32_t n, const std::string& address, int type) {
    const fs::path device = sys() / "devices" / address;
    fs::create_directories(device);
    std::ofstream(device / "type") << type << "\n";
    AddLink("sg" + std::to_string(n), "../../../devices/" + address);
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

 private:
  testing_support::TempDir dir_;
};

// What the manager asked of the kernel, and scripted answers.
class FakePassthrough final : public aspi::sg::Passthrough {
 public:
  struct Seen {
    std::string path;
    std::vector<std::uint8_t> cdb;
    aspi::sg::Direction direction;
    std::size_t length;
    std::uint32_t timeoutMs;
  };
  using Responder =
      std::function<aspi::sg::IoOutcome(const std::string& path, const aspi::sg::CommandIo&)>;

  // Paths whose open fails, with the errno.
  std::map<std::string, int> openErrors;
  // Answers every command; by default GOOD with nothing transferred.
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
    return {fd, 0};
  }
  aspi::sg::IoOutcome Execute(int fd, const aspi::sg::CommandIo& io) override {
    std::string path;
    {
      std::lock_guard lock(mutex_);
      path = paths_.at(fd);
      seen_.push_back(
          {path, {io.cdb.begin(), io.cdb.end()}, io.direction, io.data.size(), io.timeoutMs});
    }
    return respond(path, io);
  }
  void Close(int fd) override {
    std::lock_guard lock(mutex_);
    closed_.push_back(paths_.at(fd));
  }

  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<std::string> closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  mutable std::mutex mutex_;
  int nextFd_ = 100;
  std::map<int, std::string> paths_;
  std::vector<std::string> opened_;
  std::vector<std::string> closed_;
  std::vector<Seen> seen_;
};

}  // namespace sg_testing
