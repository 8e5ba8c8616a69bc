#include "tests/aspi/contract/rigs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <utility>

#include "aspi/core/results.h"
#include "aspi/sim/manager.h"
#include "aspi/sim/scripted_device.h"
#include "aspi/spti/ioctl.h"
#include "aspi/spti/manager.h"
#include "scsi/sense.h"
#include "tests/aspi/core/fake_system.h"
#include "tests/aspi/spti/fake_devices.h"

#if defined(BRISOLT_HAS_SG)
#include "aspi/sg/manager.h"
#include "tests/aspi/sg/sysfs_fixture.h"
#endif

namespace manager_contract {
namespace {

using aspi::core::Direction;

// What every rig passes straight to its manager, once.
template <typename Manager>
class ManagerRig : public Rig {
 public:
  ~ManagerRig() override { manager_.reset(); }
  void DestroyManager() override { manager_.reset(); }
  void OnStopBegun(std::function<void()> begun) override {
    manager_->OnStopBegun(std::move(begun));
  }
  std::uint32_t Send(void* request) override { return manager_->Send(request); }
  std::uint32_t SupportInfo() override { return manager_->SupportInfo(); }

 protected:
  std::unique_ptr<Manager> manager_;
};

// The simulated bus: the drive is a scripted device on adapter 0, target 0; the bus completes
// requests on its worker, as the loadable simulator does. It has no residual for a data-out
// and no hot removal.
class SimRig final : public ManagerRig<aspi::sim::Manager> {
 public:
  void Build(DriveScript script) override {
    SetScript(std::move(script));
    aspi::sim::Bus bus;
    bus.AddAdapter();
    bus.Attach(0, 0,
               std::make_unique<aspi::sim::ScriptedDevice>(
                   aspi::DTYPE_CDROM, aspi::sim::Responder{[this](const aspi::sim::Exchange& e) {
                     return Execute(e);
                   }}));
    manager_ = std::make_unique<aspi::sim::Manager>(std::move(bus));
  }
  std::uint8_t Adapter() const override { return 0; }
  std::uint8_t Target() const override { return 0; }
  bool TellsDataOutTaken() const override { return false; }
  bool ZeroesWhatDidNotCome() const override { return false; }
  bool CanGoAway() const override { return false; }

 private:
  aspi::sim::Outcome Execute(const aspi::sim::Exchange& e) {
    DriveCommand command{{}, e.direction(), e.length(), {}};
    for (std::size_t i = 0; i < e.cdbLength(); ++i)
      command.cdb.push_back(e.cdb(i));
    if (e.direction() == Direction::Out)
      command.dataOut.assign(e.data().begin(), e.data().end());
    const DriveAnswer answer = Answer(command);
    if (answer.checkCondition)
      return aspi::sim::Exchange::Error(*answer.checkCondition);
    if (e.direction() == Direction::In)
      return e.Reply(answer.dataIn, e.length());
    return aspi::sim::Exchange::Ok();
  }
};

// The manager for real drives on the core's scripted system, with nothing of a real system's:
// the drive is "d-0" on host 3, target 2 (adapter 0, target 2); after it goes it comes back on
// its port as "d-back".
class FakeSystemRig final : public ManagerRig<core_testing::FakeManager> {
 public:
  // The manager goes before the system it talks to.
  ~FakeSystemRig() override { manager_.reset(); }

  void Build(DriveScript script) override {
    SetScript(std::move(script));
    manager_.reset();
    world_ = std::make_unique<core_testing::FakeWorld>(
        std::vector<core_testing::FakeDrive>{{.name = "d-0", .address = {3, 0, 2, 0}}});
    world_->answer = [this](const core_testing::FakeCommand& seen) { return Execute(seen); };
    manager_ = std::make_unique<core_testing::FakeManager>(*world_);
  }
  std::uint8_t Adapter() const override { return 0; }
  std::uint8_t Target() const override { return 2; }
  bool TellsDataOutTaken() const override { return true; }
  bool CanGoAway() const override { return true; }
  void GoAway() override {
    world_->Change(0, [](core_testing::FakeDrive& d) { d.present = false; });
    goAway_ = true;
  }
  void ComeBack() override { world_->Add({.name = "d-back", .address = {3, 0, 2, 0}}); }

 private:
  core_testing::FakeAnswer Execute(const core_testing::FakeCommand& seen) {
    if (goAway_.exchange(false))
      return {.carried = false, .gone = true};
    const DriveAnswer answer =
        Answer({seen.cdb, seen.direction, static_cast<std::uint32_t>(seen.data.size()),
                seen.direction == Direction::Out ? seen.data : std::vector<std::uint8_t>{}});
    if (answer.checkCondition) {
      const auto sense = scsi::FixedSense(*answer.checkCondition);
      return {.scsiStatus = 0x02, .sense = {sense.begin(), sense.end()}};
    }
    if (seen.direction == Direction::In)
      return {.moved = answer.dataIn.size(), .dataIn = answer.dataIn};
    return {.moved = answer.taken};
  }

  std::unique_ptr<core_testing::FakeWorld> world_;
  std::atomic<bool> goAway_ = false;  // the next command finds the drive gone
};

// The pass-through manager on its scripted system: the drive is \\.\CdRom0 on port 1, target 0,
// listed as a device interface with its device instance (its port); after it goes it comes
// back on that port as \\.\CdRom5.
class SptiRig final : public ManagerRig<aspi::spti::Manager> {
 public:
  // The manager goes before the system it talks to.
  ~SptiRig() override { manager_.reset(); }

  void Build(DriveScript script) override {
    SetScript(std::move(script));
    spti_testing::FakeDevice drive;
    drive.names = {L"\\\\.\\CdRom0", kInterface};
    drive.interfaceListed = true;
    drive.instance = L"IDE\\CDROMVYK_CD-RW_DRIVE_____________DU05____\\5&1A2B3C&0&0.0.0";
    drive.port = 1;
    drive.answer = [this](const spti_testing::SeenCommand& seen) { return Execute(seen); };
    manager_.reset();
    system_ = std::make_unique<spti_testing::FakeDevices>(
        std::vector<spti_testing::FakeDevice>{std::move(drive)});
    manager_ = std::make_unique<aspi::spti::Manager>(*system_);
  }
  std::uint8_t Adapter() const override { return 0; }
  std::uint8_t Target() const override { return 0; }
  bool TellsDataOutTaken() const override { return true; }
  bool CanGoAway() const override { return true; }
  void GoAway() override { goAway_ = true; }
  void ComeBack() override {
    system_->Change(0, [](spti_testing::FakeDevice& d) {
      d.present = true;
      d.names = {L"\\\\.\\CdRom5", kInterface};
    });
  }

 private:
  static constexpr wchar_t kInterface[] = L"\\\\?\\ide#cdromvyk#5&1a2b3c&0&0.0.0#{53f56308}";

  spti_testing::Answer Execute(const spti_testing::SeenCommand& seen) {
    if (goAway_.exchange(false))
      return {.error = aspi::spti::kErrorDeviceNotConnected, .vanish = true};
    const Direction direction = seen.length == 0                     ? Direction::None
                                : seen.dataIn == aspi::spti::kDataIn ? Direction::In
                                                                     : Direction::Out;
    const DriveAnswer answer = Answer({seen.cdb, direction, seen.length, seen.dataOut});
    if (answer.checkCondition) {
      const auto sense = scsi::FixedSense(*answer.checkCondition);
      return {.scsiStatus = 0x02, .sense = {sense.begin(), sense.end()}};
    }
    spti_testing::Answer reply{.dataIn = answer.dataIn};
    if (direction == Direction::Out)
      reply.moved = answer.taken.value_or(seen.length);
    return reply;
  }

  std::unique_ptr<spti_testing::FakeDevices> system_;
  std::atomic<bool> goAway_ = false;  // the next command finds the drive gone
};

#if defined(BRISOLT_HAS_SG)
// The SG_IO manager on a sysfs-like tree and a scripted kernel: the drive is /dev/sg1 at
// 0:0:1:0 (adapter 0, target 1); after it goes it comes back as /dev/sg6.
class SgRig final : public ManagerRig<aspi::sg::Manager> {
 public:
  // The manager goes before the kernel and the tree it talks to.
  ~SgRig() override { manager_.reset(); }

  void Build(DriveScript script) override {
    SetScript(std::move(script));
    tree_.AddNode(1, "0:0:1:0", aspi::DTYPE_CDROM);
    kernel_.respond = [this](const std::string& path, const aspi::sg::CommandIo& io) {
      return Execute(path, io);
    };
    manager_ = std::make_unique<aspi::sg::Manager>(
        aspi::sg::Environment{tree_.sys(), tree_.dev(), &kernel_, [](std::string_view) {},
                              std::chrono::milliseconds(200)});
  }
  std::uint8_t Adapter() const override { return 0; }
  std::uint8_t Target() const override { return 1; }
  bool TellsDataOutTaken() const override { return true; }
  bool CanGoAway() const override { return true; }
  void GoAway() override {
    tree_.RemoveNode(1);
    gone_ = true;
  }
  void ComeBack() override { tree_.AddNode(6, "0:0:1:0", aspi::DTYPE_CDROM); }

 private:
  aspi::sg::IoOutcome Execute(const std::string& path, const aspi::sg::CommandIo& io) {
    if (gone_ && path == tree_.Node(1))
      return {.error = ENODEV};
    DriveCommand command{{io.cdb.begin(), io.cdb.end()},
                         io.direction,
                         static_cast<std::uint32_t>(io.data.size()),
                         {}};
    if (io.direction == Direction::Out)
      command.dataOut.assign(io.data.begin(), io.data.end());
    const DriveAnswer answer = Answer(command);
    if (answer.checkCondition) {
      const auto sense = scsi::FixedSense(*answer.checkCondition);
      const std::size_t count = std::min(sense.size(), io.sense.size());
      std::copy_n(sense.begin(), count, io.sense.begin());
      return {.scsiStatus = 0x02, .senseWritten = static_cast<std::uint8_t>(count)};
    }
    std::size_t moved = io.data.size();
    if (io.direction == Direction::In) {
      moved = std::min(answer.dataIn.size(), io.data.size());
      std::copy_n(answer.dataIn.begin(), moved, io.data.begin());
    } else if (io.direction == Direction::Out && answer.taken) {
      moved = std::min<std::size_t>(*answer.taken, io.data.size());
    }
    return {.resid = static_cast<std::int32_t>(io.data.size() - moved)};
  }

  sg_testing::SysfsFixture tree_;
  sg_testing::FakePassthrough kernel_{tree_};
  std::atomic<bool> gone_ = false;  // the kernel has taken the first node away
};
#endif

}  // namespace

std::vector<RigFactory> Rigs() {
  std::vector<RigFactory> rigs = {
      {"Simulated", [] { return std::make_unique<SimRig>(); }},
      {"FakeSystem", [] { return std::make_unique<FakeSystemRig>(); }},
      {"PassThrough", [] { return std::make_unique<SptiRig>(); }},
  };
#if defined(BRISOLT_HAS_SG)
  rigs.push_back({"SgIo", [] { return std::make_unique<SgRig>(); }});
#endif
  return rigs;
}

}  // namespace manager_contract
