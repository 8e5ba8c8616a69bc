// A scripted system in place of the CD-ROM devices: a table of devices, each with its names,
// its address, its device instance and identification, what opening it answers, its adapter's
// alignment and how it answers a command. The pass-through record is read as a driver reads it,
// and refused as a driver refuses it. Claims are names of one namespace, in which other
// accounts may have made names first.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "aspi/spti/device_io.h"

namespace spti_testing {

// A command as the driver took it.
struct SeenCommand {
  std::wstring path;
  std::vector<std::uint8_t> cdb;
  std::uint8_t dataIn = 0;  // the record's DataIn
  std::uint32_t length = 0;
  std::uint32_t timeoutSeconds = 0;
  bool noBuffer = false;
  std::vector<std::uint8_t> dataOut;  // what a data-out carried
  std::thread::id thread;             // the thread that sent it
};

// How the device answers a command.
struct Answer {
  std::uint32_t error = 0;  // the call fails with this
  std::uint8_t scsiStatus = 0;
  std::vector<std::uint8_t> dataIn = {};    // copied into the buffer, no more than it holds
  std::optional<std::uint32_t> moved = {};  // the length written back; the data's by default
  std::vector<std::uint8_t> sense = {};
  std::optional<std::uint8_t> senseLength = {};  // the sense length written back; the sense's
  bool vanish = false;                           // the device goes after this answer
};

struct FakeDevice {
  std::vector<std::wstring> names;  // \\.\CdRomN and interface paths
  bool interfaceListed = false;     // the last name is listed as a device interface
  std::wstring instance;            // the device instance path listed with the interface
  wchar_t letter = 0;               // a drive letter, whose \\.\X: opens the device too
  std::uint32_t driveType = aspi::spti::kDriveCdrom;  // the letter's kind of drive
  // Answers that it has no SCSI address and passes nothing through, as Wine's mount manager
  // does for its CdRomN.
  bool noAddress = false;
  std::uint8_t port = 0, pathId = 0, target = 0, lun = 0;
  std::uint32_t openError = 0;
  // What opening it for no access answers; such a handle tells the address and passes nothing
  // through.
  std::uint32_t queryError = 0;
  std::uint32_t alignmentMask = 0;
  // What the class driver describes it as; Wine's devices answer no such question.
  bool describes = true;
  std::string vendor = "VYK";
  std::string product = "CD-RW DRIVE";
  // The description's bytes as the driver writes them, in place of one made from the above;
  // the length it reports is theirs, even past the caller's buffer.
  std::vector<std::uint8_t> description = {};
  bool present = true;
  std::function<Answer(const SeenCommand&)> answer = [](const SeenCommand&) { return Answer{}; };
};

class FakeDevices final : public aspi::spti::DeviceIo {
 public:
  explicit FakeDevices(std::vector<FakeDevice> devices) : devices_(std::move(devices)) {}
  ~FakeDevices() override;
  FakeDevices(const FakeDevices&) = delete;
  FakeDevices& operator=(const FakeDevices&) = delete;

  std::vector<aspi::spti::InterfaceDevice> CdromInterfaces() override;
  std::uint32_t LogicalDrives() override;
  std::uint32_t DriveType(wchar_t letter) override;
  aspi::spti::Opened Open(const std::wstring& path) override;
  aspi::spti::Opened OpenForQuery(const std::wstring& path) override;
  std::uint32_t Control(aspi::spti::DeviceHandle device, std::uint32_t code, void* in,
                        std::uint32_t inLength, void* out, std::uint32_t outLength,
                        std::uint32_t& returned) override;
  // Claims are shared by every manager on the same fake system, as by every process on one
  // machine. Objects are named as in the namespace that every session sees.
  aspi::spti::ClaimAnswer Claim(const std::wstring& name) override;
  void Close(aspi::spti::DeviceHandle device) override;
  void Report(const std::wstring& line) override;

  // Changes a device while the manager runs.
  void Change(std::size_t device, const std::function<void(FakeDevice&)>& change);

  std::vector<SeenCommand> Commands() const;
  std::vector<std::wstring> Reports() const;
  std::size_t OpenHandles() const;
  // The names claimed now.
  std::vector<std::wstring> Claims() const;
  // Another account made the name first: a claim of it answers `state` (NotOurs, naming
  // `owner`, or Unopenable).
  void MadeByOther(const std::wstring& name, aspi::spti::ClaimState state, std::wstring owner);
  // Handles open to objects that other accounts made.
  std::size_t OthersObjectsOpen() const;

 private:
  struct Handle {
    std::size_t device;
    std::wstring path;
    unsigned generation;  // a device that went and came back is not reached by old handles
    bool queryOnly;       // opened for no access
  };

  aspi::spti::Opened OpenHandle(const std::wstring& path, bool queryOnly);

  mutable std::mutex mutex_;
  std::vector<FakeDevice> devices_;
  std::vector<unsigned> generations_ = std::vector<unsigned>(devices_.size());
  std::set<Handle*> handles_;
  std::map<aspi::spti::DeviceHandle, std::wstring> claims_;
  struct OthersName {
    aspi::spti::ClaimState state;
    std::wstring owner;
  };
  std::map<std::wstring, OthersName> othersNames_;
  std::set<aspi::spti::DeviceHandle> othersOpen_;
  int claimsMade_ = 0;
  std::vector<SeenCommand> commands_;
  std::vector<std::wstring> reports_;
};

}  // namespace spti_testing
