// The manager for real drives over a scripted system (fake_system.h): what it offers and what it
// names, once; what a command's buffer carries and what the host reads back; a device that goes,
// and which drive is taken for it afterwards. Each system's tests keep only how it reads its
// devices, claims them and maps its answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aspi/abi.h"
#include "aspi/core/timeouts.h"
#include "tests/aspi/core/fake_system.h"

namespace system_manager_test {
namespace {

using aspi::SRB_ExecSCSICmd;
using aspi::core::ClaimState;
using aspi::core::DeviceAddress;
using core_testing::FakeAnswer;
using core_testing::FakeCommand;
using core_testing::FakeDrive;
using core_testing::FakeManager;
using core_testing::FakeWorld;
using namespace std::chrono_literals;

std::uint8_t StatusOf(SRB_ExecSCSICmd& request) {
  return std::atomic_ref<std::uint8_t>(request.SRB_Status).load(std::memory_order_acquire);
}

std::uint8_t WaitFor(SRB_ExecSCSICmd& request) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (StatusOf(request) == aspi::SS_PENDING && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  return StatusOf(request);
}

FakeDrive Drive(std::string name, DeviceAddress address, std::string port = "port-1",
                std::string identity = "VYK\tCD-RW") {
  return {.name = std::move(name),
          .address = address,
          .identity = {std::move(port), std::move(identity)}};
}

std::string HeldText(const FakeManager& m) {
  std::string text(m.Held().Copy(nullptr, 0), '\0');
  m.Held().Copy(text.data(), static_cast<std::uint32_t>(text.size()));
  return text;
}

class SystemManagerTest : public ::testing::Test {
 protected:
  FakeManager& Build(std::vector<FakeDrive> drives) {
    manager.reset();
    world = std::make_unique<FakeWorld>(std::move(drives));
    world->reprobeWait = reprobeWait;
    world->refused = refused;
    manager = std::make_unique<FakeManager>(*world);
    return *manager;
  }
  SRB_ExecSCSICmd Request(std::uint8_t adapter, std::uint8_t target,
                          std::initializer_list<std::uint8_t> cdb, std::uint8_t flags = 0,
                          std::uint32_t length = 0) {
    SRB_ExecSCSICmd r{};
    r.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    r.SRB_HaId = adapter;
    r.SRB_Target = target;
    r.SRB_Flags = flags;
    r.SRB_BufLen = length;
    r.SRB_BufPointer = buffer.data();
    r.SRB_SenseLen = aspi::kSenseBytes;
    r.SRB_CDBLen = 12;
    std::copy(cdb.begin(), cdb.end(), r.CDBByte);
    return r;
  }
  std::uint8_t Run(SRB_ExecSCSICmd& r) {
    const std::uint32_t returned = manager->Send(&r);
    return returned == aspi::SS_PENDING ? WaitFor(r) : static_cast<std::uint8_t>(returned);
  }
  std::uint8_t DeviceType(std::uint8_t adapter, std::uint8_t target) {
    aspi::SRB_GDEVBlock scan{};
    scan.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
    scan.SRB_HaId = adapter;
    scan.SRB_Target = target;
    return manager->Send(&scan) == aspi::SS_COMP ? scan.SRB_DeviceType : 0xFF;
  }
  // The drive on adapter 0, target 1 goes under the first command it gets.
  void GoesUnderItsFirstCommand() {
    world->answer = [first = std::make_shared<bool>(true)](const FakeCommand&) {
      return std::exchange(*first, false) ? FakeAnswer{.carried = false, .gone = true}
                                          : FakeAnswer{};
    };
    SRB_ExecSCSICmd commit = Request(0, 1, {0xF3, 0x0F, 0x80});
    ASSERT_EQ(Run(commit), aspi::SS_ERR);
    ASSERT_EQ(commit.SRB_HaStat, 0x0E);
    world->Change(0, [](FakeDrive& d) { d.present = false; });
  }

  std::chrono::milliseconds reprobeWait{0};
  std::vector<aspi::core::RefusedName> refused;
  std::unique_ptr<FakeWorld> world;
  std::unique_ptr<FakeManager> manager;
  std::array<std::uint8_t, 0x10000 + 16> buffer{};
};

// What is offered and what is named, each once: a device that will not open, one that another
// program holds (named to the program, a disk excepted), one that no claim could be made for,
// one the numbering cannot express (never even opened), and names that refused to open for
// another program, each drive once and none that was listed under another name.
TEST_F(SystemManagerTest, OffersWhatItCanTakeAndNamesTheRestOnce) {
  FakeDrive unopenable = Drive("d-unopenable", {1, 0, 1, 0});
  unopenable.openProblem = "d-unopenable will not open";
  FakeDrive held = Drive("d-held", {1, 0, 2, 0});
  held.claim = ClaimState::Held;
  FakeDrive heldDisk = Drive("d-held-disk", {1, 0, 3, 0});
  heldDisk.type = aspi::DTYPE_DASD;
  heldDisk.claim = ClaimState::Held;
  FakeDrive refusedClaim = Drive("d-refused", {1, 0, 4, 0});
  refusedClaim.claim = ClaimState::Refused;
  refused = {{"n-listed-elsewhere", DeviceAddress{1, 0, 0, 0}},
             {"n-alone", DeviceAddress{6, 0, 0, 0}},
             {"n-alone-again", DeviceAddress{6, 0, 0, 0}},
             {"n-unknown", std::nullopt},
             {"n-unknown-too", std::nullopt}};
  FakeManager& m = Build({Drive("d-ours", {1, 0, 0, 0}), unopenable, held, heldDisk, refusedClaim,
                          Drive("d-lun1", {1, 0, 5, 1}), Drive("d-other", {4, 0, 2, 0})});

  EXPECT_EQ(m.SupportInfo(), aspi::SupportInfo(2, aspi::SS_COMP));
  EXPECT_EQ(DeviceType(0, 0), aspi::DTYPE_CDROM);
  EXPECT_EQ(DeviceType(1, 2), aspi::DTYPE_CDROM);
  for (const std::uint8_t target : {1, 2, 3, 4, 5})
    EXPECT_EQ(DeviceType(0, target), 0xFF) << int(target);
  EXPECT_EQ(world->Reports(),
            (std::vector<std::string>{"d-unopenable will not open", "d-held is not ours",
                                      "d-held-disk is not ours", "d-refused is not ours"}));
  EXPECT_EQ(HeldText(m), "d-held\tVYK CD-RW\nn-alone\t\nn-unknown\t\nn-unknown-too\t\n");
  EXPECT_EQ(world->Opened(), (std::vector<std::string>{"d-ours", "d-unopenable", "d-held",
                                                       "d-held-disk", "d-refused", "d-other"}));
  EXPECT_EQ(world->Closed(), (std::vector<std::string>{"d-held", "d-held-disk", "d-refused"}));

  // Every command reaches its own device, with the time-out of its kind.
  for (const std::uint8_t adapter : {0, 1}) {
    SRB_ExecSCSICmd ready = Request(adapter, adapter == 0 ? 0 : 2, {0x00});
    ASSERT_EQ(Run(ready), aspi::SS_COMP);
  }
  SRB_ExecSCSICmd commit = Request(0, 0, {0xF3, 0x0F, 0x80});
  ASSERT_EQ(Run(commit), aspi::SS_COMP);
  const std::vector<FakeCommand> seen = world->Commands();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].name, "d-ours");
  EXPECT_EQ(seen[1].name, "d-other");
  EXPECT_EQ(seen[0].timeoutMs, aspi::core::kCommandTimeoutMs);
  EXPECT_EQ(seen[2].timeoutMs, aspi::core::kFlashTimeoutMs);

  // The devices and their claims go with the manager.
  manager.reset();
  const std::vector<std::string> closed = world->Closed();
  EXPECT_EQ(std::vector<std::string>(closed.begin() + 3, closed.end()),
            (std::vector<std::string>{"d-ours", "d-other"}));
  EXPECT_EQ(world->Released(), (std::vector<std::string>{"d-ours", "d-other"}));
}

TEST_F(SystemManagerTest, WithNothingToOfferThereIsNoAdapter) {
  FakeDrive held = Drive("d-held", {0, 0, 0, 0});
  held.claim = ClaimState::Held;
  FakeManager& m = Build({held});
  EXPECT_EQ(m.SupportInfo(), aspi::SupportInfo(0, aspi::core::SS_NO_ADAPTERS));
}

// A data-in goes to the system with the caller's bytes in its buffer, so that a byte the drive
// does not send keeps the caller's fill where the system cannot say what moved; where it says,
// what did not move reads as zero. What the system says moved is never read past the request, and
// nothing past the request is written. A data-out taken in part fails; a short data-in is still
// the drive's answer, flagged.
TEST_F(SystemManagerTest, TheBufferCarriesTheCallersBytesAndZerosPastWhatMoved) {
  constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
  struct Case {
    const char* name;
    std::uint8_t flags;
    FakeAnswer answer;
    std::uint8_t status;
    std::uint8_t haStat;
    std::size_t arrived;  // of a data-in: the drive's bytes; the rest zero (or the fill)
    bool zeroed;          // what did not arrive is zero, else the caller's fill
  };
  const std::vector<std::uint8_t> drive(36, 0xA0);
  const Case cases[] = {
      {"whole data-in", aspi::SRB_DIR_IN, {.dataIn = drive}, aspi::SS_COMP, 0x00, 36, true},
      {"no length said: the fill stays",
       aspi::SRB_DIR_IN,
       {.dataIn = std::vector<std::uint8_t>(20, 0xA0)},
       aspi::SS_COMP,
       0x00,
       20,
       false},
      {"short data-in",
       aspi::SRB_DIR_IN,
       {.moved = 20, .dataIn = drive},
       aspi::SS_COMP,
       0x12,
       20,
       true},
      {"nothing came",
       aspi::SRB_DIR_IN,
       {.moved = 0, .dataIn = drive},
       aspi::SS_COMP,
       0x12,
       0,
       true},
      {"more than asked",
       aspi::SRB_DIR_IN,
       {.moved = kAll, .dataIn = drive},
       aspi::SS_COMP,
       0x00,
       36,
       true},
      {"check condition, short",
       aspi::SRB_DIR_IN,
       {.moved = 16, .scsiStatus = 2, .sense = {0x70, 0, 3, 0, 0, 0, 0, 10}, .dataIn = drive},
       aspi::SS_ERR,
       0x00,
       16,
       true},
      {"whole data-out", aspi::SRB_DIR_OUT, {}, aspi::SS_COMP, 0x00, 0, true},
      {"data-out taken in part", aspi::SRB_DIR_OUT, {.moved = 2}, aspi::SS_ERR, 0x12, 0, true},
      {"data-out, more than sent",
       aspi::SRB_DIR_OUT,
       {.moved = kAll},
       aspi::SS_COMP,
       0x00,
       0,
       true},
      {"not carried out",
       aspi::SRB_DIR_IN,
       {.carried = false, .moved = 0},
       aspi::SS_ERR,
       0x00,
       36,
       false},
  };
  Build({Drive("d", {0, 0, 0, 0})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world->answer = [&](const FakeCommand&) { return c.answer; };
    buffer.fill(0x55);
    SRB_ExecSCSICmd r = Request(0, 0, {0xF3, 0x0E, 0x07}, c.flags, 36);
    ASSERT_EQ(Run(r), c.status);
    EXPECT_EQ(r.SRB_HaStat, c.haStat);
    const FakeCommand seen = world->Commands().back();
    EXPECT_EQ(seen.data, std::vector<std::uint8_t>(36, 0x55));  // the caller's bytes went out
    if (c.flags == aspi::SRB_DIR_IN) {
      EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + 36, 0xA0),
                c.answer.carried ? static_cast<long>(c.arrived) : 0);
      const std::uint8_t rest = c.zeroed ? 0x00 : 0x55;
      const std::size_t from = c.answer.carried ? c.arrived : 0;
      EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(from), buffer.begin() + 36,
                              [&](std::uint8_t b) { return b == rest; }));
    }
    EXPECT_EQ(buffer[36], 0x55);
  }
}

// A drive that goes fails the command that found it gone, is let go and is never sent that
// command again; the next request finds it under its new name, only on its port and with its
// identity: at its address, or as the one drive alike under a host the system did not have.
TEST_F(SystemManagerTest, ADriveThatGoesIsTakenAgainOnlyWhereItIsTheSameDrive) {
  struct Case {
    const char* name;
    std::vector<FakeDrive> appearing;
    const char* taken;  // the name the next command reaches; none when nothing is taken
    bool said;          // that a drive at its address is not it
  };
  const Case cases[] = {
      {"back at its address", {Drive("d-back", {2, 0, 1, 0})}, "d-back", false},
      {"another port at its address", {Drive("d-x", {2, 0, 1, 0}, "port-2")}, nullptr, true},
      {"another model at its address",
       {Drive("d-x", {2, 0, 1, 0}, "port-1", "VYK\tCD-R")},
       nullptr,
       true},
      {"a disk at its address, alike in all else",
       {[] {
         FakeDrive d = Drive("d-x", {2, 0, 1, 0});
         d.type = aspi::DTYPE_DASD;
         return d;
       }()},
       nullptr,
       true},
      {"unplugged and plugged in again", {Drive("d-new-host", {9, 0, 1, 0})}, "d-new-host", false},
      {"under a new host, and a drive of another port under another",
       {Drive("d-elsewhere", {8, 0, 1, 0}, "port-2"), Drive("d-new-host", {9, 0, 1, 0})},
       "d-new-host",
       false},
      {"two alike under new hosts",
       {Drive("d-one", {8, 0, 1, 0}), Drive("d-two", {9, 0, 1, 0})},
       nullptr,
       false},
      {"under a host it already had", {Drive("d-known", {5, 0, 1, 0})}, nullptr, false},
      {"under a new host, at another target", {Drive("d-x", {9, 0, 2, 0})}, nullptr, false},
      {"its own, beside another at its address",
       {Drive("d-x", {2, 0, 1, 0}, "port-2"), Drive("d-new-host", {9, 0, 1, 0})},
       "d-new-host",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build({Drive("d-0", {2, 0, 1, 0}), Drive("d-5", {5, 0, 0, 0}, "port-5")});
    ASSERT_NO_FATAL_FAILURE(GoesUnderItsFirstCommand());
    EXPECT_EQ(world->Closed(), std::vector<std::string>{"d-0"});
    for (const FakeDrive& d : c.appearing)
      world->Add(d);
    for (int i = 0; i < 2; ++i) {
      SRB_ExecSCSICmd ready = Request(0, 1, {0x00});
      EXPECT_EQ(Run(ready), c.taken != nullptr ? aspi::SS_COMP : aspi::SS_ERR);
      if (c.taken == nullptr) {
        EXPECT_EQ(ready.SRB_HaStat, 0x0E);
      }
    }
    const std::vector<FakeCommand> seen = world->Commands();
    ASSERT_EQ(seen.size(), c.taken != nullptr ? 3u : 1u);
    EXPECT_EQ(seen[0].cdb[0], 0xF3);  // the commit, once
    if (c.taken != nullptr) {
      EXPECT_EQ(seen[1].name, c.taken);
      EXPECT_EQ(seen[2].name, c.taken);
    }
    const std::vector<std::string> reports = world->Reports();
    EXPECT_EQ(reports.size(), c.said ? 1u : 0u);  // once, however often it is looked at
    if (c.said && !reports.empty()) {
      EXPECT_EQ(reports[0],
                "ASPI manager: d-x: the drive at the address of d-0 is on another port or of "
                "another model than the one that went; it is not used");
    }
  }
}

// A drive whose port or identity the system did not tell when it was numbered cannot be told
// from another: it is not looked for, and that is said once.
TEST_F(SystemManagerTest, ADriveWithoutPortOrIdentityIsNotLookedFor) {
  for (const auto& [port, identity] : {std::pair{"", "VYK\tCD-RW"}, std::pair{"port-1", ""}}) {
    SCOPED_TRACE(std::string(port) + "|" + identity);
    Build({Drive("d-0", {2, 0, 1, 0}, port, identity)});
    ASSERT_NO_FATAL_FAILURE(GoesUnderItsFirstCommand());
    world->Add(Drive("d-back", {2, 0, 1, 0}, port, identity));
    for (int i = 0; i < 2; ++i) {
      SRB_ExecSCSICmd ready = Request(0, 1, {0x00});
      EXPECT_EQ(Run(ready), aspi::SS_ERR);
    }
    EXPECT_EQ(world->Commands().size(), 1u);
    EXPECT_EQ(world->Opened(), std::vector<std::string>{"d-0"});
    EXPECT_EQ(world->Reports(),
              std::vector<std::string>{
                  "ASPI manager: d-0: the drive has gone, and the system gave no port and "
                  "identification to know it again by; it is not looked for"});
  }
}

// Where the system takes a drive that resets away and probes it anew, the first request after
// it went waits for it on the worker (the call returns at once), saying nothing of a name that
// will not open yet; once it opens, the request reaches it. A drive that stays away past the
// wait fails the request, said once; the next request looks once, without waiting.
TEST_F(SystemManagerTest, TheFirstRequestAfterADriveWentWaitsForIt) {
  reprobeWait = 5s;
  Build({Drive("d-0", {2, 0, 1, 0})});
  ASSERT_NO_FATAL_FAILURE(GoesUnderItsFirstCommand());
  FakeDrive back = Drive("d-back", {2, 0, 1, 0});
  back.openProblem = "d-back will not open";
  world->Add(back);

  SRB_ExecSCSICmd inquiry = Request(0, 1, {0x12, 0, 0, 0, 36}, aspi::SRB_DIR_IN, 36);
  ASSERT_EQ(manager->Send(&inquiry), aspi::SS_PENDING);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(StatusOf(inquiry), aspi::SS_PENDING);
  world->Change(1, [](FakeDrive& d) { d.openProblem.clear(); });
  EXPECT_EQ(WaitFor(inquiry), aspi::SS_COMP);
  EXPECT_EQ(world->Commands().back().name, "d-back");
  EXPECT_TRUE(world->Reports().empty());

  reprobeWait = 50ms;
  Build({Drive("d-0", {2, 0, 1, 0})});
  ASSERT_NO_FATAL_FAILURE(GoesUnderItsFirstCommand());
  world->Add(back);
  SRB_ExecSCSICmd ready = Request(0, 1, {0x00});
  EXPECT_EQ(Run(ready), aspi::SS_ERR);
  EXPECT_EQ(world->Reports(), std::vector<std::string>{"d-back will not open"});
  ASSERT_EQ(manager->Send(&ready), aspi::SS_PENDING);
  EXPECT_EQ(StatusOf(ready), aspi::SS_ERR);  // looked once, on the caller's thread
  EXPECT_EQ(world->Reports().size(), 1u);
}

}  // namespace
}  // namespace system_manager_test
