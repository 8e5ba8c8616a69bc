/*
 * Tests how the transport finds, loads, checks and releases the ASPI manager library, mostly
 * through the OS fake and the simulated manager wired up by Rig. The path is picked from the
 * reported OS version. A library lacking an entry point, or a manager with no adapter, no ready
 * status, no answering adapter or no device, fails the load but stays loaded until ReleaseAspi.
 * Each failure, and a drive list that overflows, is reported in exactly one line. The manager's
 * optional held-device text is parsed within its buffer into the transport's Held list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aspi/sim/scripted_device.h"
#include "os/fake.h"
#include "tests/transport/fake_pump.h"
#include "tests/transport/rig.h"
#include "transport/transport.h"

namespace {

using aspi::sim::Bus;
using aspi::sim::ScriptedDevice;
using testing_support::Rig;

// Adapter 0, target 0 holds the one CD-class device, so a load succeeds with a single table entry.
Bus OneCdDrive() {
  Bus bus;
  bus.AddAdapter();
  bus.Attach(0, 0, std::make_unique<ScriptedDevice>(aspi::DTYPE_CDROM));
  return bus;
}

struct PathCase {
  std::uint32_t major;
  std::uint32_t minor;
  const char* expected;
};

class LibraryPath : public ::testing::TestWithParam<PathCase> {};

// Only major version 4 resolves to the system directory, whatever the minor, so 4.90 still does;
// 5, 6 and an unknown 0.0 fall back to the program directory the fake defaults to.
TEST_P(LibraryPath, ComesFromTheSystemOrTheProgramDirectory) {
  os::FakeServices services;
  services.version = {GetParam().major, GetParam().minor};
  services.systemDirectory = "C:\\WINDOWS\\SYSTEM";
  transport::Transport t;
  t.os = &services;

  // The fake has no library registered, so the load fails after one lookup, and that lookup's path
  // is the one compared below.
  EXPECT_FALSE(transport::LoadAspi(t));  // nothing registered: only the path is asked for

  ASSERT_EQ(services.requestedPaths().size(), 1u);
  EXPECT_EQ(services.requestedPaths()[0], GetParam().expected);
  EXPECT_EQ(transport::AspiLibraryPath(services), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, LibraryPath,
    ::testing::Values(PathCase{4, 0, "C:\\WINDOWS\\SYSTEM\\wnaspi32.dll"},
                      PathCase{4, 10, "C:\\WINDOWS\\SYSTEM\\wnaspi32.dll"},
                      PathCase{4, 90, "C:\\WINDOWS\\SYSTEM\\wnaspi32.dll"},
                      PathCase{4, 3, "C:\\WINDOWS\\SYSTEM\\wnaspi32.dll"},
                      PathCase{5, 0, "C:\\Program Files\\Brisolt\\wnaspi32.dll"},
                      PathCase{6, 1, "C:\\Program Files\\Brisolt\\wnaspi32.dll"},
                      PathCase{0, 0, "C:\\Program Files\\Brisolt\\wnaspi32.dll"}));

// With Windows file names off, the name gains a "lib" prefix and ".so" suffix and is joined with
// the '/' separator: "/opt/brisolt" becomes "/opt/brisolt/libwnaspi32.so".
TEST(LibraryPath, UsesThePlatformFileName) {
  os::FakeServices services;
  services.version = {0, 0};
  services.programDirectory = "/opt/brisolt";
  services.separator = '/';
  services.windowsFileNames = false;
  EXPECT_EQ(transport::AspiLibraryPath(services), "/opt/brisolt/libwnaspi32.so");
}

// Entry points that count their calls, for libraries that lack one of them.
int supportInfoCalls = 0;
// Globals because the entry points are plain functions cast to os::EntryPoint and cannot capture;
// each parameter instance resets them first.
int sendCalls = 0;
std::uint32_t BRISOLT_ASPI_CALL CountingSupportInfo() {
  ++supportInfoCalls;
  return aspi::SupportInfo(1, aspi::SS_COMP);
}
std::uint32_t BRISOLT_ASPI_CALL CountingSend(void*) {
  ++sendCalls;
  return aspi::SS_COMP;
}

struct MissingCase {
  const char* name;
  bool hasSupportInfo;
  bool hasSend;
};

class MissingEntryPoint : public ::testing::TestWithParam<MissingCase> {};

// Either entry point missing makes the load fail before anything in the library is called, yet the
// module handle is kept, so exactly one release follows and nothing remains loaded.
TEST_P(MissingEntryPoint, FailsWithoutCallingTheLibraryAndKeepsItForRelease) {
  supportInfoCalls = 0;
  sendCalls = 0;
  os::FakeServices services;
  os::FakeServices::EntryTable table;
  if (GetParam().hasSupportInfo) {
    table[aspi::kGetSupportInfoName] = reinterpret_cast<os::EntryPoint>(&CountingSupportInfo);
  }
  if (GetParam().hasSend) {
    table[aspi::kSendCommandName] = reinterpret_cast<os::EntryPoint>(&CountingSend);
  }
  services.Register(testing_support::kProgramLibrary, table);
  transport::Transport t;
  t.os = &services;

  EXPECT_FALSE(transport::LoadAspi(t));
  EXPECT_EQ(supportInfoCalls, 0);
  EXPECT_EQ(sendCalls, 0);
  ASSERT_NE(t.AspiModule, nullptr);
  EXPECT_TRUE(services.IsLoaded(t.AspiModule));

  transport::ReleaseAspi(t);
  EXPECT_EQ(services.releases(), 1u);
  EXPECT_EQ(services.LoadedCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Libraries, MissingEntryPoint,
                         ::testing::Values(MissingCase{"NoSend", true, false},
                                           MissingCase{"NoSupportInfo", false, true},
                                           MissingCase{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no library there is no handle, so ReleaseAspi has nothing to release and the release count
// stays 0.
TEST(LoadAspi, FailsWhenTheLibraryIsMissing) {
  os::FakeServices services;
  transport::Transport t;
  t.os = &services;
  EXPECT_FALSE(transport::LoadAspi(t));
  EXPECT_EQ(t.AspiModule, nullptr);
  EXPECT_EQ(services.loads(), 0u);
  transport::ReleaseAspi(t);
  EXPECT_EQ(services.releases(), 0u);
}

// Manager states after a successful load and bind, each of which must fail the load.
struct ManagerCase {
  const char* name;
  std::uint8_t adapters;
  std::uint8_t status;
  bool adaptersAnswer;
  bool withDevice;
};

class ManagerRefuses : public ::testing::TestWithParam<ManagerCase> {};

// The library is loaded and bound in each case, so the handle stays set and needs one release,
// while DeviceCount stays 0.
TEST_P(ManagerRefuses, LoadFailsWithTheLibraryStillLoaded) {
  const ManagerCase& c = GetParam();
  Bus bus;
  for (std::uint8_t a = 0; a < c.adapters; ++a) {
    bus.AddAdapter();
    bus.AdapterAt(a)->answersInquiry = c.adaptersAnswer;
  }
  // The device goes on adapter 0, so it is only attached when there is at least one adapter.
  if (c.withDevice && c.adapters > 0) {
    bus.Attach(0, 1, std::make_unique<ScriptedDevice>(aspi::DTYPE_CDROM));
  }
  Rig rig(std::move(bus));
  rig.manager.SetManagerStatus(c.status);

  EXPECT_FALSE(transport::LoadAspi(*rig.t));
  EXPECT_NE(rig.t->AspiModule, nullptr);
  EXPECT_EQ(rig.t->DeviceCount, 0);
  transport::ReleaseAspi(*rig.t);
  EXPECT_EQ(rig.services.releases(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    States, ManagerRefuses,
    ::testing::Values(ManagerCase{"NoAdapterReady", 0, aspi::SS_COMP, true, false},
                      ManagerCase{"NoAdapterNotReady", 0, aspi::SS_ERR, true, false},
                      ManagerCase{"NotReady", 1, aspi::SS_ERR, true, true},
                      ManagerCase{"NotReadyPending", 1, aspi::SS_PENDING, true, true},
                      ManagerCase{"NoAdapterAnswers", 2, aspi::SS_COMP, false, true},
                      ManagerCase{"NoDeviceAnswers", 2, aspi::SS_COMP, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every way the load fails, and a drive the table leaves out, named in one line each; the
// window's own text is the same for all of them.
TEST(LoadAspi, NamesEachFailureInOneLine) {
  const std::string library = testing_support::kProgramLibrary;
  struct Cause {
    const char* name;
    std::function<Bus()> bus;
    std::function<void(Rig&)> arrange;
    bool loads;
    std::string line;
  };
  // Returns a factory rather than a Bus because each Rig takes its bus by move and needs a fresh
  // one; it attaches count CD-class devices at targets 0 to count-1 of one adapter.
  const auto drives = [](std::uint8_t count) {
    return [count] {
      Bus bus;
      bus.AddAdapter(16);
      for (std::uint8_t target = 0; target < count; ++target) {
        bus.Attach(0, target, std::make_unique<ScriptedDevice>(aspi::DTYPE_CDROM));
      }
      return bus;
    };
  };
  const auto asIs = [](Rig&) {};
  // "no entry points" replaces the Rig's registration with a table holding only GetSupportInfo, so
  // the line names SendASPI32Command. The status is written as two hex digits with an h, as "04h"
  // for SS_ERR. Eleven drives against a table of 8 leave 11 - 8 = 3 unoffered, and that load still
  // succeeds.
  const Cause causes[] = {
      {"no library", drives(1), [](Rig& rig) { rig.services.programDirectory = "D:\\Elsewhere"; },
       false,
       "brisolt: the ASPI manager cannot be loaded from D:\\Elsewhere\\wnaspi32.dll: "
       "D:\\Elsewhere\\wnaspi32.dll: no library registered here"},
      {"no entry points", drives(1),
       [library](Rig& rig) {
         rig.services.Register(
             library, {{aspi::kGetSupportInfoName, reinterpret_cast<os::EntryPoint>(
                                                       rig.library.entryPoints().getSupportInfo)}});
       },
       false,
       "brisolt: the ASPI manager " + library + " has no entry point SendASPI32Command: " +
           library + ": undefined symbol: SendASPI32Command"},
      {"no adapter", [] { return Bus(); }, asIs, false,
       "brisolt: the ASPI manager " + library + " reports no host adapter"},
      {"not ready", drives(1), [](Rig& rig) { rig.manager.SetManagerStatus(aspi::SS_ERR); }, false,
       "brisolt: the ASPI manager " + library + " is not ready (status 04h)"},
      {"no adapter answers", drives(1),
       [](Rig& rig) { rig.manager.bus().AdapterAt(0)->answersInquiry = false; }, false,
       "brisolt: no host adapter answered the ASPI manager's inquiry"},
      {"more than eight drives", drives(11), asIs, true,
       "brisolt: 3 more CD-class devices are not offered: the drive list holds 8"},
  };
  for (const Cause& cause : causes) {
    SCOPED_TRACE(cause.name);
    Rig rig(cause.bus());
    cause.arrange(rig);
    EXPECT_EQ(transport::LoadAspi(*rig.t), cause.loads);
    // Exactly one reported line per cause: a second report, or none, fails the comparison.
    EXPECT_EQ(rig.services.reported(), std::vector<std::string>{cause.line});
  }
}

// Adapter 1 fails its inquiry but is still scanned, so its device at target 2 is found; the table
// entry carries the adapter in the high byte and the target in the low one, (1 << 8) | 2 = 0x102.
TEST(LoadAspi, AdapterThatFailsItsInquiryIsStillScanned) {
  Bus bus;
  bus.AddAdapter(0);
  bus.AddAdapter(3);
  bus.AdapterAt(1)->answersInquiry = false;
  bus.Attach(1, 2, std::make_unique<ScriptedDevice>(aspi::DTYPE_CDROM));
  Rig rig(std::move(bus));

  ASSERT_TRUE(transport::LoadAspi(*rig.t));
  EXPECT_EQ(rig.t->MaxTargets, 8);
  ASSERT_EQ(rig.t->DeviceCount, 1);
  EXPECT_EQ(rig.t->DeviceTable[0], 0x102u);
}

// The second ReleaseAspi is a no-op: one load, one release, none stray.
TEST(ReleaseAspi, ReleasesOnceAndForgetsTheEntryPoints) {
  Rig rig(OneCdDrive());
  ASSERT_TRUE(transport::LoadAspi(*rig.t));
  transport::ReleaseAspi(*rig.t);
  transport::ReleaseAspi(*rig.t);

  EXPECT_EQ(rig.services.loads(), 1u);
  EXPECT_EQ(rig.services.releases(), 1u);
  EXPECT_EQ(rig.services.strayReleases(), 0u);
  EXPECT_EQ(rig.t->AspiModule, nullptr);
  // A command after the release goes nowhere.
  transport::PrepareCommand(*rig.t);
  // With the module released, the command fails and the manager's trace shows nothing reached it.
  EXPECT_FALSE(transport::ExecuteCommand(*rig.t, 0));
  EXPECT_TRUE(rig.manager.TraceEntries().empty());
}

// What a manager says of the drives another program holds is its own text: read within the
// buffer, whatever length it claims, and taken line by line.
std::string heldText;
std::uint32_t heldClaimedLength = 0;
// Copies at most size bytes and writes no terminator, and returns the claimed length apart from
// what was copied, so cases can claim more or less than the text.
std::uint32_t BRISOLT_ASPI_CALL HeldText(char* text, std::uint32_t size) {
  std::copy_n(heldText.begin(), std::min<std::size_t>(size, heldText.size()), text);
  return heldClaimedLength;
}

TEST(LoadAspi, ReadsWhichDrivesAnotherProgramHoldsWithinItsBuffer) {
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t claimed;
    std::vector<std::pair<std::string, std::string>> held;
  };
  std::string many;
  for (int i = 0; i < 12; ++i)
    many += "/dev/sg" + std::to_string(i) + "\t\n";
  std::vector<std::pair<std::string, std::string>> firstEight;
  for (int i = 0; i < 8; ++i)
    firstEight.emplace_back("/dev/sg" + std::to_string(i), "");
  // "a length short of the text" claims 10, exactly the length of "/dev/sg1\t\n", so only the
  // first line is read. An unterminated last line is dropped, and of 12 lines only 8 are kept.
  const Case cases[] = {
      {"two drives",
       "/dev/sg1\tVYK     CD-RW CRX4      DU05\n/dev/sg2\t\n",
       0,
       {{"/dev/sg1", "VYK     CD-RW CRX4      DU05"}, {"/dev/sg2", ""}}},
      {"no tab", "/dev/sg3\n", 0, {{"/dev/sg3", ""}}},
      {"a line cut off", "/dev/sg1\t\n/dev/sg", 0, {{"/dev/sg1", ""}}},
      {"more than the table holds", many, 0, firstEight},
      {"a length past the buffer", "/dev/sg1\t\n", 0xFFFFFFFF, {{"/dev/sg1", ""}}},
      {"a length short of the text", "/dev/sg1\t\n/dev/sg2\t\n", 10, {{"/dev/sg1", ""}}},
      {"nothing", "", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heldText = c.text;
    // A claimed length of 0 in a case stands for the text's own size; for "nothing" that is 0 too.
    heldClaimedLength = c.claimed != 0 ? c.claimed : static_cast<std::uint32_t>(c.text.size());
    Rig rig(OneCdDrive());
    // Registers again under the same path with the held-devices entry added to the Rig's two entry
    // points.
    os::FakeServices::EntryTable table = testing_support::EntryTableOf(rig.library.entryPoints());
    table[aspi::kHeldDevicesName] = reinterpret_cast<os::EntryPoint>(&HeldText);
    rig.services.Register(testing_support::kProgramLibrary, table);
    ASSERT_TRUE(transport::LoadAspi(*rig.t));
    std::vector<std::pair<std::string, std::string>> held;
    for (const transport::Transport::HeldDevice& h : rig.t->Held)
      held.emplace_back(h.where, h.identification);
    EXPECT_EQ(held, c.held);
  }
}

// A manager that does not tell of held drives is one that holds back none.
TEST(LoadAspi, AManagerWithoutTheHeldListHoldsBackNone) {
  // A stale entry left in Held is cleared by a load whose library has no held-devices entry point.
  Rig rig(OneCdDrive());
  rig.t->Held.push_back({"stale", ""});
  ASSERT_TRUE(transport::LoadAspi(*rig.t));
  EXPECT_TRUE(rig.t->Held.empty());
}

}  // namespace
