// A system of scripted drives under the manager for real drives (aspi/core/system_manager.h):
// what it lists, opens, claims and identifies, and how each command is answered, changed by the
// test while the manager runs; every call it gets is recorded.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aspi/abi.h"
#include "aspi/core/system_manager.h"

namespace core_testing {

// One drive of the scripted system. Enumerate lists it only while present is true, and Open and
// Claim look it up again by name each time. A name no longer listed finds a default FakeDrive,
// which opens and is claimed as Taken.
struct FakeDrive {
  std::string name;  // the name it is listed by
  aspi::core::DeviceAddress address;
  std::uint8_t type = aspi::DTYPE_CDROM;
  aspi::core::DriveIdentity identity = {"port-1", "VYK\tCD-RW"};
  bool present = true;
  // When not empty, Open returns this text as the problem instead of a device; empty means the
  // open succeeds.
  std::string openProblem = {};  // the open fails, with this line
  // Only Taken adds the device to the claims that Release later logs; any other state comes back
  // with the text "<name> is not ours" and the name it is held as.
  aspi::core::ClaimState claim = aspi::core::ClaimState::Taken;
};

// How the system answers one command.
struct FakeAnswer {
  // False means the command never reached the drive. Status then fails it as a system error, with
  // a bus-reset host status when gone is also set and HASTAT_OK otherwise.
  bool carried = true;
  // Bytes that moved, as the system says; all of them when unset.
  std::optional<std::size_t> moved = {};
  // Read only when carried is false.
  bool gone = false;
  std::uint8_t scsiStatus = 0;
  // A non-empty sense is what tells DeviceResult that sense came back, whatever scsiStatus holds.
  std::vector<std::uint8_t> sense = {};
  // Of a data-in, what the drive writes into the buffer (up to its length).
  std::vector<std::uint8_t> dataIn = {};
};

// A command as the system got it.
struct FakeCommand {
  // The name the device was opened under, which is its listed name.
  std::string name;
  std::vector<std::uint8_t> cdb;
  aspi::core::Direction direction = aspi::core::Direction::None;
  // Copied before the answer is written into the buffer, so for a data-in it holds what the host
  // left there.
  std::vector<std::uint8_t> data;  // the buffer as it was handed over
  std::uint32_t timeoutMs = 0;
};

// What the test and the manager share; it outlives the manager.
class FakeWorld {
 public:
  explicit FakeWorld(std::vector<FakeDrive> drives) : drives_(std::move(drives)) {}

  // The default carries every command with good status and all bytes moved. Send calls it outside
  // the mutex on the manager's thread, so it is set before the manager is built.
  std::function<FakeAnswer(const FakeCommand&)> answer = [](const FakeCommand&) {
    return FakeAnswer{};
  };
  // Handed unchanged to every listing.
  std::vector<aspi::core::RefusedName> refused;
  // Read each time Settings is called.
  std::chrono::milliseconds reprobeWait{0};

  // at() throws for an index past the end. The change runs under the mutex and must not call back
  // into the world, since std::mutex is not recursive.
  void Change(std::size_t drive, const std::function<void(FakeDrive&)>& change) {
    std::lock_guard lock(mutex_);
    change(drives_.at(drive));
  }
  void Add(FakeDrive drive) {
    std::lock_guard lock(mutex_);
    drives_.push_back(std::move(drive));
  }
  // Returns a copy, so callers walk it without holding the lock.
  std::vector<FakeDrive> Drives() const {
    std::lock_guard lock(mutex_);
    return drives_;
  }
  std::vector<std::string> Reports() const { return Copy(reports_); }
  std::vector<std::string> Opened() const { return Copy(opened_); }
  std::vector<std::string> Closed() const { return Copy(closed_); }
  std::vector<std::string> Released() const { return Copy(released_); }
  std::vector<FakeCommand> Commands() const { return Copy(commands_); }

  void Report(const std::string& line) { Append(reports_, line); }
  void Opening(const std::string& name) { Append(opened_, name); }
  void Closing(const std::string& name) { Append(closed_, name); }
  void Releasing(const std::string& name) { Append(released_, name); }
  void Commanded(const FakeCommand& command) {
    std::lock_guard lock(mutex_);
    commands_.push_back(command);
  }

 private:
  // One mutex guards the drives and every record, so a reader never sees a vector in the middle of
  // a push.
  template <typename T>
  std::vector<T> Copy(const std::vector<T>& v) const {
    std::lock_guard lock(mutex_);
    return v;
  }
  void Append(std::vector<std::string>& v, const std::string& s) {
    std::lock_guard lock(mutex_);
    v.push_back(s);
  }

  mutable std::mutex mutex_;
  std::vector<FakeDrive> drives_;
  std::vector<std::string> reports_, opened_, closed_, released_;
  std::vector<FakeCommand> commands_;
};

// The system that SystemManager drives. It keeps no drive state of its own: each call reads the
// world, so changes the test makes show up on the next enumeration or command.
class FakeSystem {
 public:
  using Text = std::string;
  struct Listed {
    std::string name;
    aspi::core::DeviceAddress address;
    std::uint8_t type = 0;
    aspi::core::DriveIdentity identity;
  };
  struct Device {
    std::string name;
  };
  struct Claims {
    std::vector<std::string> names;
  };
  using Raw = FakeAnswer;

  explicit FakeSystem(FakeWorld& world) : world_(world) {}

  // A maxTransfer of 0x10000 is 65536 bytes.
  aspi::core::SystemSettings Settings() const {
    return {.managerId = aspi::core::Text("FAKE SYSTEM", ' '),
            .adapterPrefix = "PORT ",
            .maxTransfer = 0x10000,
            .reprobeWait = world_.reprobeWait,
            .reprobePoll = std::chrono::milliseconds(5)};
  }
  // Drives marked not present are left out, so after Change or Add a new enumeration sees the
  // drive gone or back.
  aspi::core::Listing<Listed> Enumerate(aspi::core::Reports<Text>&) {
    aspi::core::Listing<Listed> listing;
    for (const FakeDrive& d : world_.Drives()) {
      if (d.present)
        listing.devices.push_back({d.name, d.address, d.type, d.identity});
    }
    listing.refused = world_.refused;
    return listing;
  }
  aspi::core::Opening<Device, Text> Open(const Listed& listed) {
    // Recorded before the lookup, so failed opens also appear in Opened().
    world_.Opening(listed.name);
    const FakeDrive drive = Find(listed.name);
    if (!drive.openProblem.empty())
      return {.problem = drive.openProblem};
    return {.device = Device{listed.name}};
  }
  aspi::core::DriveIdentity Identify(const Listed& listed) { return listed.identity; }
  aspi::core::Claimed<Text> Claim(Device& device, const Listed& listed, Claims& claims,
                                  aspi::core::Reports<Text>&) {
    const FakeDrive drive = Find(listed.name);
    if (drive.claim == aspi::core::ClaimState::Taken) {
      claims.names.push_back(device.name);
      return {.state = drive.claim};
    }
    return {.state = drive.claim,
            .problem = listed.name + " is not ours",
            .heldAs = listed.name,
            .identification = "VYK CD-RW"};
  }
  // The command is recorded before the answer is asked for. Data-in is clipped to the buffer: a
  // 40-byte dataIn into 36 bytes copies 36, and 10 bytes leave bytes 10 to 35 untouched. When
  // moved is unset, it defaults to the buffer size, here 36.
  aspi::core::Sent<Raw> Send(Device& device, const aspi::core::SystemCommand& command) {
    FakeCommand seen{device.name,
                     {command.cdb.begin(), command.cdb.end()},
                     command.direction,
                     {command.data.begin(), command.data.end()},
                     command.timeoutMs};
    world_.Commanded(seen);
    FakeAnswer answer = world_.answer(seen);
    if (command.direction == aspi::core::Direction::In) {
      std::copy_n(answer.dataIn.begin(), std::min(answer.dataIn.size(), command.data.size()),
                  command.data.begin());
    }
    aspi::core::Sent<Raw> sent{.raw = answer,
                               .carried = answer.carried,
                               .moved = answer.moved.value_or(command.data.size()),
                               .gone = answer.gone};
    // Holds the latest answer's sense until the next Send replaces it.
    sense_ = answer.sense;
    sent.sense = sense_;
    return sent;
  }
  aspi::core::CommandResult Status(const aspi::core::Sent<Raw>& sent,
                                   aspi::core::Shortfall shortfall) const {
    if (!sent.carried) {
      return aspi::core::Failed(aspi::core::Category::SystemError,
                                sent.gone ? aspi::core::HASTAT_BUS_RESET : aspi::core::HASTAT_OK);
    }
    return aspi::core::DeviceResult(sent.raw.scsiStatus, !sent.sense.empty(), shortfall);
  }
  void Close(Device& device) { world_.Closing(device.name); }
  // Clearing the names means a second Release logs nothing.
  void Release(Claims& claims) {
    for (const std::string& name : claims.names)
      world_.Releasing(name);
    claims.names.clear();
  }
  void Report(const Text& line) { world_.Report(line); }

 private:
  // Searches a copy taken under the lock; an unknown name yields a default FakeDrive.
  FakeDrive Find(const std::string& name) const {
    const std::vector<FakeDrive> drives = world_.Drives();
    const auto found = std::find_if(drives.begin(), drives.end(),
                                    [&](const FakeDrive& d) { return d.name == name; });
    return found != drives.end() ? *found : FakeDrive{};
  }

  // The world must outlive this system; the rigs reset the manager before the world.
  FakeWorld& world_;
  std::vector<std::uint8_t> sense_;
};

// Binds the core manager to the fake system, built over a world the test keeps.
class FakeManager final : public aspi::core::SystemManager<FakeSystem> {
 public:
  explicit FakeManager(FakeWorld& world) : SystemManager(world) {}
};

}  // namespace core_testing
