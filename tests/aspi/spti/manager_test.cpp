// The pass-through manager on a scripted system: which devices it offers and how it numbers
// them, how it claims them and what it reports, and how execute requests complete through its
// worker: the command block, direction and time-out the driver gets, answers, sense, short
// transfers, time-outs, an adapter that needs aligned buffers, and a device that goes away and
// comes back (and one that is not it).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "aspi/abi.h"
#include "aspi/spti/discovery.h"
#include "aspi/spti/ioctl.h"
#include "aspi/spti/manager.h"
#include "tests/aspi/spti/fake_devices.h"

namespace {

using aspi::SRB_ExecSCSICmd;
using aspi::spti::ClaimState;
using spti_testing::Answer;
using spti_testing::FakeDevice;
using spti_testing::FakeDevices;
using spti_testing::SeenCommand;

const std::vector<std::uint8_t> kNoMedium = {0x70, 0, 0x02, 0,    0, 0, 0, 10, 0,
                                             0,    0, 0,    0x3A, 0, 0, 0, 0,  0};

std::uint8_t StatusOf(SRB_ExecSCSICmd& request) {
  return std::atomic_ref<std::uint8_t>(request.SRB_Status).load(std::memory_order_acquire);
}

// Waits for the worker to end the request; SS_PENDING when it does not within seconds.
std::uint8_t WaitFor(SRB_ExecSCSICmd& request) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (StatusOf(request) == aspi::SS_PENDING && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  return StatusOf(request);
}

FakeDevice Drive(std::initializer_list<std::wstring> names, std::uint8_t port,
                 std::uint8_t target) {
  FakeDevice device;
  device.names = names;
  device.port = port;
  device.target = target;
  return device;
}

// A drive that the system lists as a device interface too, with the device instance path the
// bus driver made for it at `slot` (its place on the controller) and its revision in the device
// id: one that can be known again once it has gone.
FakeDevice ListedDrive(const std::wstring& cdrom, std::uint8_t port, std::uint8_t target,
                       const std::wstring& slot, const std::wstring& revision = L"DU05") {
  FakeDevice device = Drive({cdrom, L"\\\\?\\ide#cdromvyk#" + slot + L"#{53f56308}"}, port, target);
  device.interfaceListed = true;
  device.instance = L"IDE\\CDROMVYK_CD-RW_DRIVE_____________" + revision + L"____\\" + slot;
  return device;
}

// Whether some report says all of `words`.
bool Said(const std::vector<std::wstring>& reports, std::initializer_list<std::wstring> words) {
  return std::any_of(reports.begin(), reports.end(), [&](const std::wstring& report) {
    return std::all_of(words.begin(), words.end(), [&](const std::wstring& word) {
      return report.find(word) != std::wstring::npos;
    });
  });
}

class SptiManagerTest : public ::testing::Test {
 protected:
  aspi::spti::Manager& Build(std::vector<FakeDevice> devices) {
    manager.reset();  // the manager goes before the system it uses
    system = std::make_unique<FakeDevices>(std::move(devices));
    manager = std::make_unique<aspi::spti::Manager>(*system);
    return *manager;
  }
  // One drive on port 1, target 0, answering as told.
  aspi::spti::Manager& OneDrive(std::function<Answer(const SeenCommand&)> answer = {}) {
    FakeDevice drive = Drive({L"\\\\.\\CdRom0"}, 1, 0);
    if (answer) {
      drive.answer = std::move(answer);
    }
    return Build({drive});
  }

  SRB_ExecSCSICmd Request(std::initializer_list<std::uint8_t> cdb, std::uint8_t flags = 0,
                          std::uint32_t length = 0, std::uint8_t* data = nullptr) {
    SRB_ExecSCSICmd r{};
    r.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    r.SRB_Flags = flags;
    r.SRB_BufLen = length;
    r.SRB_BufPointer = data != nullptr ? data : buffer.data();
    r.SRB_SenseLen = aspi::kSenseBytes;
    r.SRB_CDBLen = 12;
    std::copy(cdb.begin(), cdb.end(), r.CDBByte);
    return r;
  }
  std::uint8_t Run(SRB_ExecSCSICmd& r) {
    const std::uint32_t returned = manager->Send(&r);
    return returned == aspi::SS_PENDING ? WaitFor(r) : static_cast<std::uint8_t>(returned);
  }

  std::unique_ptr<FakeDevices> system;
  std::unique_ptr<aspi::spti::Manager> manager;
  alignas(8) std::array<std::uint8_t, 65536 + 8> buffer{};
};

// What the held-devices entry point answers over this manager.
std::string HeldText(const aspi::spti::Manager& m) {
  std::string text(m.Held().Copy(nullptr, 0), '\0');
  m.Held().Copy(text.data(), static_cast<std::uint32_t>(text.size()));
  return text;
}

std::uint8_t DeviceType(aspi::spti::Manager& m, std::uint8_t adapter, std::uint8_t target) {
  aspi::SRB_GDEVBlock scan{};
  scan.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
  scan.SRB_HaId = adapter;
  scan.SRB_Target = target;
  return m.Send(&scan) == aspi::SS_COMP ? scan.SRB_DeviceType : 0xFF;
}

TEST_F(SptiManagerTest, NumbersPortsAsAdaptersAndOffersEachDriveOnce) {
  // CdRom0 is also listed as a device interface; the drive on path 1 has no ASPI address.
  FakeDevice listedTwice = Drive({L"\\\\.\\CdRom0", L"\\\\?\\ide#cdromvyk#0#{53f56308}"}, 3, 1);
  listedTwice.interfaceListed = true;
  FakeDevice otherPath = Drive({L"\\\\.\\CdRom2"}, 1, 0);
  otherPath.pathId = 1;
  // Found only through the device interface.
  FakeDevice interfaceOnly = Drive({L"\\\\?\\scsi#cdrom#7#{53f56308}"}, 1, 0);
  interfaceOnly.interfaceListed = true;
  aspi::spti::Manager& m = Build({listedTwice, otherPath, interfaceOnly});

  EXPECT_EQ(m.SupportInfo(), aspi::SupportInfo(2, aspi::SS_COMP));
  aspi::SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = aspi::SC_HA_INQUIRY;
  ASSERT_EQ(m.Send(&inquiry), aspi::SS_COMP);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(inquiry.HA_Identifier), 11), "SCSI PORT 1");
  EXPECT_EQ(inquiry.HA_Unique[3], 2);  // one more than the highest target id
  EXPECT_EQ(DeviceType(m, 0, 0), aspi::DTYPE_CDROM);
  EXPECT_EQ(DeviceType(m, 1, 1), aspi::DTYPE_CDROM);
  EXPECT_EQ(DeviceType(m, 1, 0), 0xFF);
  EXPECT_EQ(DeviceType(m, 0, 1), 0xFF);
  // Only the two offered drives stay open.
  EXPECT_EQ(system->OpenHandles(), 2u);
  EXPECT_TRUE(system->Reports().empty());

  manager.reset();
  EXPECT_EQ(system->OpenHandles(), 0u);
}

TEST_F(SptiManagerTest, AccessDeniedIsReportedOnceWithTheDeviceNameAndTheDriveIsNotOffered) {
  FakeDevice denied = Drive({L"\\\\.\\CdRom0"}, 0, 0);
  denied.openError = aspi::spti::kErrorAccessDenied;
  aspi::spti::Manager& m = Build({denied, Drive({L"\\\\.\\CdRom1"}, 2, 0)});
  EXPECT_EQ(m.SupportInfo(), aspi::SupportInfo(1, aspi::SS_COMP));
  ASSERT_EQ(system->Reports().size(), 1u);
  const std::wstring report = system->Reports().front();
  EXPECT_NE(report.find(L"\\\\.\\CdRom0"), std::wstring::npos);
  EXPECT_NE(report.find(L"Administrator"), std::wstring::npos);
}

// Drive letters: a drive reached both as CdRomN and by its letter is one drive, kept under
// the first name; a letter of another kind of drive is never opened. Under Wine the mount
// manager's CdRom0 has no address and passes nothing through, and only the letter linked to
// the system's device node reaches the drive: it is offered by its letter, without a word
// about CdRom0.
TEST_F(SptiManagerTest, DriveLettersOfferDrivesThatOtherNamesDoNotReach) {
  FakeDevice fixedDisk = Drive({}, 0, 0);  // offered, were it ever opened
  fixedDisk.letter = L'C';
  fixedDisk.driveType = 3;
  FakeDevice bothNames = Drive({L"\\\\.\\CdRom0"}, 1, 0);
  bothNames.letter = L'E';
  FakeDevice mountManagers = Drive({L"\\\\.\\CdRom1"}, 9, 9);
  mountManagers.noAddress = true;
  FakeDevice letterOnly = Drive({}, 2, 0);
  letterOnly.letter = L'D';
  aspi::spti::Manager& m = Build({fixedDisk, bothNames, mountManagers, letterOnly});

  EXPECT_EQ(m.SupportInfo(), aspi::SupportInfo(2, aspi::SS_COMP));
  EXPECT_EQ(DeviceType(m, 0, 0), aspi::DTYPE_CDROM);
  EXPECT_EQ(DeviceType(m, 1, 0), aspi::DTYPE_CDROM);
  EXPECT_EQ(system->OpenHandles(), 2u);
  EXPECT_TRUE(system->Reports().empty());
  for (const std::uint8_t adapter : {0, 1}) {
    SRB_ExecSCSICmd r = Request({0x00});
    r.SRB_HaId = adapter;
    ASSERT_EQ(Run(r), aspi::SS_COMP);
  }
  const std::vector<SeenCommand> seen = system->Commands();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, L"\\\\.\\CdRom0");
  EXPECT_EQ(seen[1].path, L"\\\\.\\D:");
}

// With no drive found, a name that could not tell its address may be why: it is named.
TEST_F(SptiManagerTest, ANameWithoutAnAddressIsToldWhenNoDriveIsFound) {
  FakeDevice mountManagers = Drive({L"\\\\.\\CdRom0"}, 0, 0);
  mountManagers.noAddress = true;
  aspi::spti::Manager& m = Build({mountManagers});
  EXPECT_EQ(m.SupportInfo(), aspi::SupportInfo(0, 0xE8));
  ASSERT_EQ(system->Reports().size(), 1u);
  EXPECT_NE(system->Reports().front().find(L"\\\\.\\CdRom0"), std::wstring::npos);
  EXPECT_EQ(system->OpenHandles(), 0u);
}

// Two programs on one machine: the second neither numbers nor offers the drive the first
// holds, says so once, and finds it again once the first has gone.
TEST_F(SptiManagerTest, ADriveThatAnotherProgramHoldsIsNotOffered) {
  aspi::spti::Manager& first =
      Build({Drive({L"\\\\.\\CdRom0"}, 1, 0), Drive({L"\\\\.\\CdRom1"}, 2, 3)});
  EXPECT_EQ(first.SupportInfo(), aspi::SupportInfo(2, aspi::SS_COMP));
  EXPECT_EQ(system->Claims(),
            (std::vector<std::wstring>{L"BrisoltDrive-1-0-0-0", L"BrisoltDrive-2-0-3-0"}));

  auto second = std::make_unique<aspi::spti::Manager>(*system);
  EXPECT_EQ(second->SupportInfo(), aspi::SupportInfo(0, 0xE8));
  EXPECT_EQ(HeldText(*second), "\\\\.\\CdRom0\t\n\\\\.\\CdRom1\t\n");
  EXPECT_EQ(HeldText(first), "");
  ASSERT_EQ(system->Reports().size(), 2u);
  EXPECT_NE(system->Reports()[0].find(L"\\\\.\\CdRom0"), std::wstring::npos);
  EXPECT_NE(system->Reports()[0].find(L"one program at a time"), std::wstring::npos);
  second.reset();
  EXPECT_EQ(system->Claims().size(), 2u);  // the second's refusal took nothing from the first

  manager.reset();
  EXPECT_TRUE(system->Claims().empty());
  EXPECT_EQ(system->OpenHandles(), 0u);
  aspi::spti::Manager third(*system);
  EXPECT_EQ(third.SupportInfo(), aspi::SupportInfo(2, aspi::SS_COMP));
}

// Where the system has no namespace that only administrators can make names in, any account
// that may make global objects can make a drive's claim name first. A name that such an account
// made is said, with the account, and passed over: the drive is claimed under its next name,
// which every updater goes on to alike. The other account's object is held open as long as the
// claim, so that a second updater meets it too and finds the drive held: passing it over never
// lets two updaters at one drive.
TEST_F(SptiManagerTest, AClaimNameAnotherAccountMadeFirstIsPassedOver) {
  system = std::make_unique<FakeDevices>(std::vector<FakeDevice>{Drive({L"\\\\.\\CdRom0"}, 1, 0)});
  system->MadeByOther(L"BrisoltDrive-1-0-0-0", ClaimState::NotOurs,
                      L"PC\\guest (S-1-5-21-7-7-7-501)");
  manager = std::make_unique<aspi::spti::Manager>(*system);

  EXPECT_EQ(manager->SupportInfo(), aspi::SupportInfo(1, aspi::SS_COMP));
  EXPECT_EQ(HeldText(*manager), "");
  EXPECT_EQ(system->Claims(), std::vector<std::wstring>{L"BrisoltDrive-1-0-0-0~2"});
  EXPECT_TRUE(Said(system->Reports(), {L"\\\\.\\CdRom0", L"Global\\BrisoltDrive-1-0-0-0",
                                       L"PC\\guest", L"not honoured"}));
  SRB_ExecSCSICmd ready = Request({0x00});
  EXPECT_EQ(Run(ready), aspi::SS_COMP);
  EXPECT_EQ(system->Commands().size(), 1u);

  auto second = std::make_unique<aspi::spti::Manager>(*system);
  EXPECT_EQ(second->SupportInfo(), aspi::SupportInfo(0, 0xE8));
  EXPECT_EQ(HeldText(*second), "\\\\.\\CdRom0\t\n");
  second.reset();
  EXPECT_EQ(system->OthersObjectsOpen(), 1u);  // the first updater's

  manager.reset();
  EXPECT_EQ(system->OthersObjectsOpen(), 0u);
  EXPECT_TRUE(system->Claims().empty());
}

// Claim names that keep the drive from being offered, which is then named as held: one that
// this account may not even open to see who made it (it cannot be told from an updater's), and
// every name of the drive made first by other accounts. Nothing of the drive is left open.
TEST_F(SptiManagerTest, ClaimNamesThatCannotBePassedOverHoldTheDrive) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::wstring, ClaimState>> madeByOthers;
    const wchar_t* said;
  };
  const Case cases[] = {
      {"a name this account may not open",
       {{L"BrisoltDrive-1-0-0-0", ClaimState::Unopenable}},
       L"may not open"},
      {"a later name this account may not open",
       {{L"BrisoltDrive-1-0-0-0", ClaimState::NotOurs},
        {L"BrisoltDrive-1-0-0-0~2", ClaimState::Unopenable}},
       L"may not open"},
      {"every name made by other accounts",
       {{L"BrisoltDrive-1-0-0-0", ClaimState::NotOurs},
        {L"BrisoltDrive-1-0-0-0~2", ClaimState::NotOurs},
        {L"BrisoltDrive-1-0-0-0~3", ClaimState::NotOurs},
        {L"BrisoltDrive-1-0-0-0~4", ClaimState::NotOurs}},
       L"every name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager.reset();
    system =
        std::make_unique<FakeDevices>(std::vector<FakeDevice>{Drive({L"\\\\.\\CdRom0"}, 1, 0)});
    for (const auto& [name, state] : c.madeByOthers) {
      system->MadeByOther(name, state, L"PC\\guest");
    }
    manager = std::make_unique<aspi::spti::Manager>(*system);
    EXPECT_EQ(manager->SupportInfo(), aspi::SupportInfo(0, 0xE8));
    EXPECT_EQ(HeldText(*manager), "\\\\.\\CdRom0\t\n");
    EXPECT_TRUE(Said(system->Reports(), {L"\\\\.\\CdRom0", c.said}));
    EXPECT_TRUE(system->Claims().empty());
    EXPECT_EQ(system->OthersObjectsOpen(), 0u);
    EXPECT_EQ(system->OpenHandles(), 0u);
  }
}

// A program that opened a drive sharing it with nobody makes each of the drive's names refuse
// to open. The drive is named as held once, by the first of them, without an identification
// (reading one is what the drive's holder refuses); its address, read through a handle that
// asks for no access, is what tells its names apart. Not named: a drive refused under one name
// and opened under another (it is offered), and one refused for another reason. A drive whose
// address cannot be read even so is named under each name that refused.
TEST_F(SptiManagerTest, ADriveThatAnotherProgramOpenedAloneIsNamedOnceAsHeld) {
  using aspi::spti::kErrorAccessDenied;
  using aspi::spti::kErrorSharingViolation;
  FakeDevice alone = Drive({L"\\\\.\\CdRom1", L"\\\\?\\ide#cdromvyk#1#{53f56308}"}, 2, 0);
  alone.interfaceListed = true;
  alone.letter = L'E';
  alone.openError = kErrorSharingViolation;
  FakeDevice unreadable = Drive({L"\\\\.\\CdRom2"}, 3, 0);
  unreadable.letter = L'F';
  unreadable.openError = kErrorSharingViolation;
  unreadable.queryError = kErrorAccessDenied;
  FakeDevice refusedAsCdRom = Drive({L"\\\\.\\CdRom3"}, 1, 1);
  refusedAsCdRom.openError = kErrorSharingViolation;
  FakeDevice openedAsInterface = Drive({L"\\\\?\\scsi#cdrom#3#{53f56308}"}, 1, 1);
  openedAsInterface.interfaceListed = true;
  FakeDevice denied = Drive({L"\\\\.\\CdRom4"}, 4, 0);
  denied.openError = kErrorAccessDenied;
  aspi::spti::Manager& m = Build({Drive({L"\\\\.\\CdRom0"}, 1, 0), alone, unreadable,
                                  refusedAsCdRom, openedAsInterface, denied});

  EXPECT_EQ(HeldText(m), "\\\\.\\CdRom1\t\n\\\\.\\CdRom2\t\n\\\\.\\F:\t\n");
  // Port 1's two drives are offered, and only they stay open.
  EXPECT_EQ(m.SupportInfo(), aspi::SupportInfo(1, aspi::SS_COMP));
  EXPECT_EQ(DeviceType(m, 0, 0), aspi::DTYPE_CDROM);
  EXPECT_EQ(DeviceType(m, 0, 1), aspi::DTYPE_CDROM);
  EXPECT_EQ(system->OpenHandles(), 2u);
  // Every name that refused is still said, once.
  EXPECT_EQ(system->Reports().size(), 7u);
}

TEST_F(SptiManagerTest, WithoutADriveThereIsNoAdapter) {
  aspi::spti::Manager& m = Build({});
  EXPECT_EQ(m.SupportInfo(), aspi::SupportInfo(0, 0xE8));
  EXPECT_TRUE(system->Reports().empty());
}

TEST_F(SptiManagerTest, CommandBlockDirectionAndTimeOutReachTheDriver) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> cdb;
    std::uint8_t flags;
    std::uint32_t length;
    std::uint8_t dataIn;
    std::uint32_t timeoutSeconds;
  };
  const Case cases[] = {
      {"inquiry", {0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0}, aspi::SRB_DIR_IN, 36, 1, 60},
      {"buffer write",
       {0xF3, 0x0F, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       aspi::SRB_DIR_OUT,
       512,
       0,
       60},
      {"commit", {0xF3, 0x0F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 2, 300},
      {"finish", {0xF3, 0x0F, 0x83, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 2, 300},
      {"test unit ready", {0, 0, 0, 0, 0, 0}, 0, 0, 2, 60},
  };
  OneDrive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SRB_ExecSCSICmd r = Request({}, c.flags, c.length);
    std::copy(c.cdb.begin(), c.cdb.end(), r.CDBByte);
    r.SRB_CDBLen = static_cast<std::uint8_t>(c.cdb.size());
    EXPECT_EQ(Run(r), aspi::SS_COMP);
    const SeenCommand seen = system->Commands().back();
    EXPECT_EQ(seen.cdb, c.cdb);
    EXPECT_EQ(seen.dataIn, c.dataIn);
    EXPECT_EQ(seen.length, c.length);
    EXPECT_EQ(seen.noBuffer, c.length == 0);
    EXPECT_EQ(seen.timeoutSeconds, c.timeoutSeconds);
  }
}

// An idle manager completes a command on the caller's thread before the call returns; the
// commands that program flash go to the worker, where the host's bounded wait and abort hold.
TEST_F(SptiManagerTest, AnIdleManagerCompletesOnTheCallersThreadButNotAFlashCommand) {
  OneDrive();
  SRB_ExecSCSICmd inquiry = Request({0x12, 0, 0, 0, 36}, aspi::SRB_DIR_IN, 36);
  ASSERT_EQ(manager->Send(&inquiry), aspi::SS_PENDING);
  EXPECT_EQ(inquiry.SRB_Status, aspi::SS_COMP);  // final when the call returns
  SRB_ExecSCSICmd commit = Request({0xF3, 0x0F, 0x80});
  EXPECT_EQ(Run(commit), aspi::SS_COMP);

  const std::vector<SeenCommand> seen = system->Commands();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
  EXPECT_NE(seen[1].thread, std::this_thread::get_id());
}

TEST_F(SptiManagerTest, CompletesAsTheDriverAnswers) {
  struct Case {
    const char* name;
    std::uint8_t flags;
    Answer answer;
    std::uint8_t status;
    std::uint8_t haStat;
    std::uint8_t targStat;
    std::vector<std::uint8_t> sense;  // the request's sense area afterwards, its first bytes
    std::size_t arrived;              // data-in bytes that arrived; the rest must be zero
  };
  const std::vector<std::uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
  const Case cases[] = {
      {"data in", aspi::SRB_DIR_IN, {.dataIn = eight}, aspi::SS_COMP, 0, 0, {}, 8},
      {"short data in", aspi::SRB_DIR_IN, {.dataIn = {1, 2, 3}}, aspi::SS_COMP, 0x12, 0, {}, 3},
      {"a driver that claims more than was asked",
       aspi::SRB_DIR_IN,
       {.dataIn = eight, .moved = 0xFFFFFFFFu},
       aspi::SS_COMP,
       0,
       0,
       {},
       8},
      {"data out", aspi::SRB_DIR_OUT, {}, aspi::SS_COMP, 0, 0, {}, 0},
      {"short data out", aspi::SRB_DIR_OUT, {.moved = 4}, aspi::SS_ERR, 0x12, 0, {}, 0},
      {"check condition",
       aspi::SRB_DIR_IN,
       {.scsiStatus = 2, .sense = kNoMedium},
       aspi::SS_ERR,
       0,
       2,
       kNoMedium,
       0},
      {"a sense length past the driver's area",
       0,
       {.scsiStatus = 2, .sense = kNoMedium, .senseLength = 0xFF},
       aspi::SS_ERR,
       0,
       2,
       kNoMedium,
       0},
      {"check condition without sense", 0, {.scsiStatus = 2}, aspi::SS_ERR, 0x10, 2, {}, 0},
      {"busy", 0, {.scsiStatus = 8}, aspi::SS_ERR, 0, 8, {}, 0},
      {"time-out", 0, {.error = aspi::spti::kErrorSemTimeout}, aspi::SS_ERR, 0x0B, 0, {}, 0},
      {"adapter failure", 0, {.error = aspi::spti::kErrorIoDevice}, aspi::SS_ERR, 0x14, 0, {}, 0},
      {"bus reset", 0, {.error = aspi::spti::kErrorBusReset}, aspi::SS_ERR, 0x0E, 0, {}, 0},
      {"access denied", 0, {.error = aspi::spti::kErrorAccessDenied}, aspi::SS_ERR, 0, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneDrive([&](const SeenCommand&) { return c.answer; });
    std::fill(buffer.begin(), buffer.end(), 0xAA);
    SRB_ExecSCSICmd r = Request({0x12}, c.flags, c.flags == 0 ? 0 : 8);
    std::fill(std::begin(r.SenseArea), std::end(r.SenseArea), 0xEE);
    EXPECT_EQ(Run(r), c.status);
    EXPECT_EQ(r.SRB_HaStat, c.haStat);
    EXPECT_EQ(r.SRB_TargStat, c.targStat);
    if (c.sense.empty()) {
      EXPECT_TRUE(std::all_of(std::begin(r.SenseArea), std::end(r.SenseArea),
                              [](std::uint8_t b) { return b == 0xEE; }));
    } else {
      EXPECT_TRUE(std::equal(c.sense.begin(), c.sense.end(), r.SenseArea));
    }
    if (c.flags == aspi::SRB_DIR_IN && c.answer.error == 0) {
      EXPECT_TRUE(
          std::equal(eight.begin(), eight.begin() + static_cast<long>(c.arrived), buffer.begin()));
      EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(c.arrived), buffer.begin() + 8,
                              [](std::uint8_t b) { return b == 0; }));
    }
    // Nothing past the request's length is touched.
    EXPECT_EQ(buffer[8], 0xAA);
  }
}

TEST_F(SptiManagerTest, ABufferTheAdapterCannotTakeGoesThroughAnAlignedOneOfTheManagers) {
  FakeDevice drive = Drive({L"\\\\.\\CdRom0"}, 0, 0);
  drive.alignmentMask = 3;
  drive.answer = [](const SeenCommand& seen) {
    return seen.dataIn == 1 ? Answer{.dataIn = {9, 8, 7, 6, 5}} : Answer{};
  };
  Build({drive});
  std::uint8_t* odd = buffer.data() + 1;

  SRB_ExecSCSICmd in = Request({0x12}, aspi::SRB_DIR_IN, 6, odd);
  ASSERT_EQ(Run(in), aspi::SS_COMP);
  EXPECT_EQ(std::vector<std::uint8_t>(odd, odd + 7),
            (std::vector<std::uint8_t>{9, 8, 7, 6, 5, 0, 0}));

  const std::vector<std::uint8_t> payload = {0x10, 0x20, 0x30, 0x40, 0x50};
  std::copy(payload.begin(), payload.end(), odd);
  SRB_ExecSCSICmd out = Request({0xF3, 0x0F, 0x81}, aspi::SRB_DIR_OUT, 5, odd);
  ASSERT_EQ(Run(out), aspi::SS_COMP);
  EXPECT_EQ(system->Commands().back().dataOut, payload);
}

// After programming, a drive may reset and the system take it away and bring it back under
// another name, with its new revision in its device id. The command that met the gone device is
// not sent again. While it is gone, a drive of the same model plugged into another port may come
// to its address: it is never sent a command, and requests fail without reaching anything until
// the drive that went is back on its port.
TEST_F(SptiManagerTest, ADriveThatGoesIsTakenAgainOnlyOnItsPort) {
  FakeDevice drive = ListedDrive(L"\\\\.\\CdRom0", 1, 0, L"5&1A2B3C&0&0.0.0");
  std::atomic<int> answered = 0;
  drive.answer = [&](const SeenCommand&) {
    return ++answered == 1 ? Answer{.error = aspi::spti::kErrorDeviceNotConnected, .vanish = true}
                           : Answer{};
  };
  FakeDevice twin = ListedDrive(L"\\\\.\\CdRom1", 1, 0, L"5&1A2B3C&0&1.0.0");
  twin.present = false;
  Build({drive, twin, Drive({L"\\\\.\\CdRom2"}, 2, 0)});

  SRB_ExecSCSICmd commit = Request({0xF3, 0x0F, 0x80});
  EXPECT_EQ(Run(commit), aspi::SS_ERR);
  EXPECT_EQ(commit.SRB_HaStat, 0x0E);
  EXPECT_EQ(system->OpenHandles(), 1u);

  system->Change(1, [](FakeDevice& d) { d.present = true; });
  for (int i = 0; i < 2; ++i) {
    SRB_ExecSCSICmd ready = Request({0x00});
    EXPECT_EQ(Run(ready), aspi::SS_ERR);
    EXPECT_EQ(ready.SRB_HaStat, 0x0E);
  }
  EXPECT_EQ(system->Commands().size(), 1u);
  EXPECT_TRUE(Said(system->Reports(), {L"\\\\.\\CdRom1", L"another port"}));
  EXPECT_EQ(system->OpenHandles(), 1u);

  system->Change(1, [](FakeDevice& d) { d.present = false; });
  system->Change(0, [](FakeDevice& d) {
    const auto answer = d.answer;
    d = ListedDrive(L"\\\\.\\CdRom5", 1, 0, L"5&1A2B3C&0&0.0.0", L"DU07");
    d.answer = answer;
  });
  SRB_ExecSCSICmd again = Request({0x00});
  EXPECT_EQ(Run(again), aspi::SS_COMP);
  ASSERT_EQ(system->Commands().size(), 2u);
  EXPECT_EQ(system->Commands().back().path, L"\\\\.\\CdRom5");
  EXPECT_EQ(system->OpenHandles(), 2u);
}

// A drive at the gone drive's address that is not taken for it: one on another port, one of
// another vendor or product, and any at all where the system told no port or no identification
// for the drive when it was numbered (as under Wine, which lists no device interface and
// describes no device): nothing would tell it from another, so none is guessed at.
TEST_F(SptiManagerTest, ADriveNotKnownForTheOneThatWentIsNeverSentACommand) {
  struct Case {
    const char* name;
    std::function<void(FakeDevice&)> whenNumbered;
    std::function<void(FakeDevice&)> whenBack;
    const wchar_t* said;
  };
  const auto same = [](FakeDevice&) {};
  const Case cases[] = {
      {"another port", same,
       [](FakeDevice& d) {
         d.instance = ListedDrive(L"\\\\.\\CdRom5", 1, 0, L"5&1A2B3C&0&1.0.0").instance;
       },
       L"another port"},
      {"another product", same, [](FakeDevice& d) { d.product = "CD-RW DRIVE+"; },
       L"another model"},
      {"another vendor", same, [](FakeDevice& d) { d.vendor = "VYKX"; }, L"another model"},
      {"no device instance when numbered", [](FakeDevice& d) { d.interfaceListed = false; }, same,
       L"no port"},
      {"a device instance path of no known form",
       [](FakeDevice& d) { d.instance = L"IDE\\5&1A2B3C&0&0.0.0"; }, same, L"no port"},
      {"no identification when numbered", [](FakeDevice& d) { d.describes = false; }, same,
       L"no port and identification"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevice drive = ListedDrive(L"\\\\.\\CdRom0", 1, 0, L"5&1A2B3C&0&0.0.0");
    drive.answer = [](const SeenCommand& seen) {
      return seen.cdb[0] == 0xF3
                 ? Answer{.error = aspi::spti::kErrorDeviceNotConnected, .vanish = true}
                 : Answer{};
    };
    c.whenNumbered(drive);
    Build({drive});
    SRB_ExecSCSICmd commit = Request({0xF3, 0x0F, 0x80});
    EXPECT_EQ(Run(commit), aspi::SS_ERR);

    system->Change(0, [&](FakeDevice& d) {
      d.present = true;
      d.names.front() = L"\\\\.\\CdRom5";
      c.whenBack(d);
    });
    SRB_ExecSCSICmd ready = Request({0x00});
    EXPECT_EQ(Run(ready), aspi::SS_ERR);
    EXPECT_EQ(ready.SRB_HaStat, 0x0E);
    EXPECT_EQ(system->Commands().size(), 1u);
    EXPECT_TRUE(Said(system->Reports(), {c.said}));
  }
}

// The class driver's description is outside input: a text is taken only where it starts and
// ends within what the driver returned and within the buffer it was given.
TEST(SptiIdentification, ATextIsTakenOnlyWithinTheDescription) {
  constexpr std::uint32_t kFixed = sizeof(aspi::spti::DeviceDescriptorRecord);
  // The fixed part with the two offsets, then `texts` as they are.
  const auto description = [&](std::uint32_t vendor, std::uint32_t product,
                               const std::string& texts) {
    aspi::spti::DeviceDescriptorRecord fixed{};
    fixed.VendorIdOffset = vendor;
    fixed.ProductIdOffset = product;
    std::vector<std::uint8_t> bytes(kFixed + texts.size());
    std::memcpy(bytes.data(), &fixed, kFixed);
    std::copy(texts.begin(), texts.end(), bytes.begin() + kFixed);
    return bytes;
  };
  using aspi::spti::Identification;
  const std::string whole("VYK\0CD-RW DRIVE\0", 16);
  std::vector<std::uint8_t> shortened = description(kFixed, kFixed + 4, whole);
  shortened.resize(20);
  // The driver says it wrote 600 bytes into a buffer of 512, the product's text past its end.
  std::vector<std::uint8_t> pastTheBuffer = description(kFixed, 520, whole);
  pastTheBuffer.resize(600, 'A');
  pastTheBuffer.back() = 0;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<Identification> read;
  };
  const Case cases[] = {
      {"whole", description(kFixed, kFixed + 4, whole), Identification{"VYK", "CD-RW DRIVE"}},
      {"blanks trimmed",
       description(kFixed, kFixed + 6, std::string("VYK  \0  CD-RW DRIVE \0", 22)),
       Identification{"VYK", "CD-RW DRIVE"}},
      {"no vendor", description(0, kFixed + 4, whole), Identification{"", "CD-RW DRIVE"}},
      {"neither text", description(0, 0, whole), std::nullopt},
      {"a text inside the fixed part", description(8, kFixed + 4, whole), std::nullopt},
      {"an offset past the description", description(kFixed, 4000, whole), std::nullopt},
      {"a text that does not end",
       description(kFixed, kFixed + 4, std::string("VYK\0CD-RW DRIVE", 15)), std::nullopt},
      {"a text past the buffer it was given", pastTheBuffer, std::nullopt},
      {"too short for its offsets", shortened, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevice drive = Drive({L"\\\\.\\CdRom0"}, 1, 0);
    drive.description = c.bytes;
    FakeDevices system({drive});
    const aspi::spti::Opened opened = system.Open(L"\\\\.\\CdRom0");
    ASSERT_NE(opened.handle, nullptr);
    EXPECT_EQ(aspi::spti::ReadIdentification(system, opened.handle), c.read);
    system.Close(opened.handle);
  }
}

}  // namespace
