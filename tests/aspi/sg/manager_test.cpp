// The manager on a sysfs-like tree and a scripted kernel: what it reports, which nodes it
// opens, checks and locks, and how execute requests complete through its worker: residuals,
// interrupted waits, nodes that go away, abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "aspi/abi.h"
#include "aspi/core/timeouts.h"
#include "aspi/sg/manager.h"
#include "tests/aspi/sg/sysfs_fixture.h"

namespace {

using aspi::sg::CommandIo;
using aspi::sg::IoOutcome;
using sg_testing::FakePassthrough;
using sg_testing::SysfsFixture;

// Collects the lines that the manager reports, each ended by a line end as standard error
// shows them. The worker reports too, when it looks for a device anew.
class Complaints {
 public:
  std::function<void(std::string_view)> report() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      text_.append(line).append("\n");
    };
  }
  std::string Text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

std::uint8_t StatusOf(aspi::SRB_ExecSCSICmd& request) {
  return std::atomic_ref<std::uint8_t>(request.SRB_Status).load(std::memory_order_acquire);
}

// Waits for the worker to end the request; SS_PENDING when it does not within seconds.
std::uint8_t WaitFor(aspi::SRB_ExecSCSICmd& request) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (StatusOf(request) == aspi::SS_PENDING && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  return StatusOf(request);
}

// Holds every command in the kernel until it opens. The tests send a flash command first,
// which the worker carries out: it stays in the kernel, and the ones after it wait their turn
// in the queue.
class KernelGate {
 public:
  explicit KernelGate(FakePassthrough& kernel) : held_(mutex_) {
    kernel.respond = [this](const std::string&, const CommandIo&) {
      entered_ = true;
      std::lock_guard wait(mutex_);
      return IoOutcome{};
    };
  }
  void WaitUntilEntered() {
    while (!entered_) {
      std::this_thread::yield();
    }
  }
  void Open() { held_.unlock(); }

 private:
  std::mutex mutex_;
  std::unique_lock<std::mutex> held_;
  std::atomic<bool> entered_ = false;
};

class ManagerTest : public ::testing::Test {
 protected:
  // The usual machine: a disk and a CD drive on host 0, a CD drive on host 3.
  void StandardTree() {
    tree.AddNode(0, "0:0:0:0", aspi::DTYPE_DASD);
    tree.AddNode(1, "0:0:1:0", aspi::DTYPE_CDROM);
    tree.AddNode(2, "3:0:2:0", aspi::DTYPE_CDROM);
  }
  aspi::sg::Manager& Build() {
    manager = std::make_unique<aspi::sg::Manager>(aspi::sg::Environment{
        tree.sys(), tree.dev(), passthrough.get(), complaints.report(), reprobeWait});
    return *manager;
  }

  aspi::SRB_ExecSCSICmd Request(std::uint8_t adapter, std::uint8_t target,
                                std::initializer_list<std::uint8_t> cdb, std::uint8_t flags = 0,
                                std::uint32_t length = 0) {
    aspi::SRB_ExecSCSICmd r{};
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
  std::uint8_t Run(aspi::SRB_ExecSCSICmd& r) {
    const std::uint32_t returned = manager->Send(&r);
    return returned == aspi::SS_PENDING ? WaitFor(r) : static_cast<std::uint8_t>(returned);
  }

  SysfsFixture tree;
  std::unique_ptr<FakePassthrough> passthrough = std::make_unique<FakePassthrough>(tree);
  Complaints complaints;
  std::array<std::uint8_t, 65536> buffer{};
  std::unique_ptr<aspi::sg::Manager> manager;
  // How long the first request after a node went waits for the device to come back.
  std::chrono::milliseconds reprobeWait{200};
};

TEST_F(ManagerTest, ReportsAdaptersTargetCountAndDeviceTypes) {
  StandardTree();
  aspi::sg::Manager& m = Build();
  EXPECT_EQ(m.SupportInfo(), aspi::SupportInfo(2, aspi::SS_COMP));

  for (std::uint8_t adapter = 0; adapter < 2; ++adapter) {
    aspi::SRB_HAInquiry inquiry{};
    inquiry.SRB_Cmd = aspi::SC_HA_INQUIRY;
    inquiry.SRB_HaId = adapter;
    ASSERT_EQ(m.Send(&inquiry), aspi::SS_COMP);
    EXPECT_EQ(inquiry.HA_Count, 2);
    EXPECT_EQ(inquiry.HA_Unique[3], 3);  // the highest target id is 2, on host 3
  }
  aspi::SRB_HAInquiry beyond{};
  beyond.SRB_HaId = 2;
  EXPECT_EQ(m.Send(&beyond), aspi::SS_INVALID_HA);

  struct Scan {
    std::uint8_t adapter, target, lun;
    std::uint32_t status;
    std::uint8_t type;
  };
  const Scan scans[] = {
      {0, 0, 0, aspi::SS_COMP, aspi::DTYPE_DASD}, {0, 1, 0, aspi::SS_COMP, aspi::DTYPE_CDROM},
      {0, 2, 0, aspi::SS_NO_DEVICE, 0},           {1, 2, 0, aspi::SS_COMP, aspi::DTYPE_CDROM},
      {1, 2, 1, aspi::SS_NO_DEVICE, 0},           {2, 0, 0, aspi::SS_INVALID_HA, 0},
  };
  for (const Scan& s : scans) {
    aspi::SRB_GDEVBlock scan{};
    scan.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
    scan.SRB_HaId = s.adapter;
    scan.SRB_Target = s.target;
    scan.SRB_Lun = s.lun;
    EXPECT_EQ(m.Send(&scan), s.status) << int(s.adapter) << ":" << int(s.target);
    EXPECT_EQ(scan.SRB_Status, s.status);
    if (s.status == aspi::SS_COMP) {
      EXPECT_EQ(scan.SRB_DeviceType, s.type);
    }
  }
  EXPECT_EQ(complaints.Text(), "");
}

TEST_F(ManagerTest, OpensOnlyGenericNodesOfItsDeviceDirectory) {
  StandardTree();
  tree.AddNode(5, "4:1:0:0", aspi::DTYPE_CDROM);  // channel 1: never addressed, never opened
  tree.AddLink("sgx", "../../../devices/0:0:1:0");
  Build();
  EXPECT_EQ(passthrough->opened(),
            (std::vector<std::string>{tree.Node(0), tree.Node(1), tree.Node(2)}));
}

TEST_F(ManagerTest, NodeThatCannotBeOpenedIsReportedOnceAndAnswersNoDevice) {
  StandardTree();
  passthrough->openErrors[tree.Node(1)] = EACCES;
  aspi::sg::Manager& m = Build();
  EXPECT_EQ(complaints.Text().find("ASPI manager: " + tree.Node(1) + ": Permission denied ("), 0u)
      << complaints.Text();

  aspi::SRB_GDEVBlock scan{};
  scan.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
  scan.SRB_Target = 1;
  EXPECT_EQ(m.Send(&scan), aspi::SS_NO_DEVICE);
  aspi::SRB_ExecSCSICmd r = Request(0, 1, {0x00});
  EXPECT_EQ(m.Send(&r), aspi::SS_NO_DEVICE);
  EXPECT_EQ(complaints.Text().size(), complaints.Text().find('\n') + 1);  // one line only
}

// Why a machine offers no drive, each cause named in the lines the manager reports.
TEST(ManagerReports, EachCauseOfAMissingDriveInItsOwnLine) {
  const std::string access =
      " (read-write access to a drive's node comes with the system's udev rules: the user at "
      "the seat has it, and so has the group cdrom); its target answers no device\n";
  struct Cause {
    const char* name;
    std::function<void(SysfsFixture&, FakePassthrough&)> arrange;
    std::function<std::string(const SysfsFixture&)> lines;
  };
  const Cause causes[] = {
      {"no sg driver",
       [](SysfsFixture& tree, FakePassthrough&) {
         std::filesystem::remove_all(tree.sys() / "class" / "scsi_generic");
       },
       [](const SysfsFixture& tree) {
         return "ASPI manager: " + (tree.sys() / "class" / "scsi_generic").string() +
                " is missing: the sg module is not loaded (load it with `modprobe sg`; the "
                "brisolt package loads it at every boot)\n";
       }},
      {"no optical node",
       [](SysfsFixture& tree, FakePassthrough&) {
         tree.AddNode(0, "0:0:0:0", aspi::DTYPE_DASD);
         tree.AddNode(1, "1:0:0:0", aspi::DTYPE_DASD);
       },
       [](const SysfsFixture& tree) {
         return "ASPI manager: no CD-class device among the 2 SCSI generic nodes in " +
                (tree.sys() / "class" / "scsi_generic").string() + "\n";
       }},
      {"no generic node at all", [](SysfsFixture&, FakePassthrough&) {},
       [](const SysfsFixture& tree) {
         return "ASPI manager: no CD-class device among the 0 SCSI generic nodes in " +
                (tree.sys() / "class" / "scsi_generic").string() + "\n";
       }},
      {"permission denied",
       [](SysfsFixture& tree, FakePassthrough& kernel) {
         tree.AddNode(1, "0:0:1:0", aspi::DTYPE_CDROM);
         tree.AddNode(2, "0:0:2:0", aspi::DTYPE_CDROM);
         kernel.openErrors[tree.Node(1)] = EACCES;
         kernel.openErrors[tree.Node(2)] = EPERM;
       },
       [&access](const SysfsFixture& tree) {
         return "ASPI manager: " + tree.Node(1) + ": " + std::strerror(EACCES) + access +
                "ASPI manager: " + tree.Node(2) + ": " + std::strerror(EPERM) + access;
       }},
      // The rule gives no access to a disk's node: no advice that would not help.
      {"permission denied on a disk",
       [](SysfsFixture& tree, FakePassthrough& kernel) {
         tree.AddNode(0, "0:0:0:0", aspi::DTYPE_DASD);
         tree.AddNode(1, "0:0:1:0", aspi::DTYPE_CDROM);
         kernel.openErrors[tree.Node(0)] = EACCES;
       },
       [](const SysfsFixture& tree) {
         return "ASPI manager: " + tree.Node(0) + ": " + std::strerror(EACCES) +
                "; its target answers no device\n";
       }},
      {"held by another process",
       [](SysfsFixture& tree, FakePassthrough& kernel) {
         tree.AddNode(1, "0:0:1:0", aspi::DTYPE_CDROM);
         kernel.lockErrors[tree.Node(1)] = EWOULDBLOCK;
       },
       [](const SysfsFixture& tree) {
         return "ASPI manager: " + tree.Node(1) +
                " is in use by another program; its target answers no device\n";
       }},
  };
  for (const Cause& cause : causes) {
    SCOPED_TRACE(cause.name);
    SysfsFixture tree;
    FakePassthrough kernel(tree);
    cause.arrange(tree, kernel);
    Complaints complaints;
    { aspi::sg::Manager manager({tree.sys(), tree.dev(), &kernel, complaints.report()}); }
    EXPECT_EQ(complaints.Text(), cause.lines(tree));
  }
}

TEST_F(ManagerTest, NothingOpenableMeansNoAdapters) {
  StandardTree();
  for (std::uint32_t n : {0u, 1u, 2u}) {
    passthrough->openErrors[tree.Node(n)] = EACCES;
  }
  EXPECT_EQ(Build().SupportInfo() & 0xFF, 0u);
}

// The kernel's open: a node that vanished after enumeration, a regular file, and a link to
// somewhere else are all refused and reported.
TEST_F(ManagerTest, RealOpenRefusesWhatIsNotAGenericNode) {
  StandardTree();
  std::ofstream(tree.Node(1)) << "not a device";
  std::filesystem::create_symlink("/dev/null", tree.Node(2));
  passthrough.reset();  // the kernel's own pass-through
  aspi::sg::Manager& m = Build();
  EXPECT_EQ(m.SupportInfo() & 0xFF, 0u);
  const std::string text = complaints.Text();
  EXPECT_NE(text.find(tree.Node(0) + ": No such file or directory"), std::string::npos) << text;
  EXPECT_NE(text.find(tree.Node(1) + ": not a character device"), std::string::npos) << text;
  EXPECT_NE(text.find(tree.Node(2) + ": Too many levels of symbolic links"), std::string::npos)
      << text;
}

// With nothing queued or running, the calling thread passes an ordinary command to the kernel
// and the call returns with the final status in place; a flash command goes to the worker.
TEST_F(ManagerTest, AnIdleManagerCompletesOnTheCallersThread) {
  StandardTree();
  std::vector<std::thread::id> threads;
  passthrough->respond = [&](const std::string&, const CommandIo&) {
    threads.push_back(std::this_thread::get_id());
    return IoOutcome{};
  };
  Build();
  aspi::SRB_ExecSCSICmd tur = Request(0, 1, {0x00});
  ASSERT_EQ(manager->Send(&tur), aspi::SS_PENDING);
  EXPECT_EQ(StatusOf(tur), aspi::SS_COMP);
  aspi::SRB_ExecSCSICmd commit = Request(0, 1, {0xF3, 0x0F, 0x80});
  ASSERT_EQ(Run(commit), aspi::SS_COMP);
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_EQ(threads[0], std::this_thread::get_id());
  EXPECT_NE(threads[1], std::this_thread::get_id());
}

TEST_F(ManagerTest, DataSenseAndStatusComeBackThroughTheWorker) {
  StandardTree();
  passthrough->respond = [](const std::string&, const CommandIo& io) -> IoOutcome {
    if (io.cdb[0] == 0x12) {
      for (std::size_t i = 0; i < io.data.size(); ++i) {
        io.data[i] = static_cast<std::uint8_t>(0xA0 + i);
      }
      return {};
    }
    if (io.cdb[0] == 0x00) {  // no medium
      const std::uint8_t sense[] = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0, 0, 0};
      std::copy(std::begin(sense), std::end(sense), io.sense.begin());
      return {.scsiStatus = 0x02, .senseWritten = sizeof sense};
    }
    return {.hostStatus = 0x07};  // a vendor block too short for its group
  };
  Build();

  buffer.fill(0x55);
  aspi::SRB_ExecSCSICmd inquiry = Request(0, 1, {0x12, 0, 0, 0, 36}, aspi::SRB_DIR_IN, 4);
  ASSERT_EQ(Run(inquiry), aspi::SS_COMP);
  EXPECT_EQ(buffer[0], 0xA0);
  EXPECT_EQ(buffer[3], 0xA3);
  EXPECT_EQ(buffer[4], 0x55);  // only the request's length is the kernel's

  aspi::SRB_ExecSCSICmd tur = Request(0, 1, {0x00});
  tur.SRB_SenseLen = 14;
  std::fill(std::begin(tur.SenseArea), std::end(tur.SenseArea), 0xEE);
  ASSERT_EQ(Run(tur), aspi::SS_ERR);
  EXPECT_EQ(tur.SRB_TargStat, 0x02);
  EXPECT_EQ(tur.SenseArea[2], 0x02);
  EXPECT_EQ(tur.SenseArea[12], 0x3A);
  EXPECT_EQ(tur.SenseArea[13], 0x00);
  EXPECT_EQ(tur.SenseArea[14], 0xEE);  // past SRB_SenseLen

  aspi::SRB_ExecSCSICmd vendor = Request(1, 2, {0xF3, 0x0E, 0x02}, aspi::SRB_DIR_IN, 84);
  std::fill(std::begin(vendor.SenseArea), std::end(vendor.SenseArea), 0xEE);
  ASSERT_EQ(Run(vendor), aspi::SS_ERR);
  EXPECT_EQ(vendor.SenseArea[2], 0xEE);  // no sense from a host error

  const auto seen = passthrough->seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, tree.Node(1));
  EXPECT_EQ(seen[0].direction, aspi::sg::Direction::In);
  EXPECT_EQ(seen[0].length, 4u);
  EXPECT_EQ(seen[0].cdb.size(), 12u);
  EXPECT_EQ(seen[1].direction, aspi::sg::Direction::None);
  EXPECT_EQ(seen[1].length, 0u);
  EXPECT_EQ(seen[2].path, tree.Node(2));
}

TEST_F(ManagerTest, RefusesWhatItCannotCarryOut) {
  StandardTree();
  Build();
  struct Refusal {
    const char* name;
    std::function<void(aspi::SRB_ExecSCSICmd&)> change;
    std::uint8_t status;
  };
  const Refusal refusals[] = {
      {"over 64 KiB", [](auto& r) { r.SRB_BufLen = 65537; }, aspi::SS_INVALID_CMD},
      {"no buffer", [](auto& r) { r.SRB_BufPointer = nullptr; }, aspi::SS_INVALID_CMD},
      {"both directions", [](auto& r) { r.SRB_Flags = aspi::SRB_DIR_IN | aspi::SRB_DIR_OUT; },
       aspi::SS_INVALID_CMD},
      {"posting", [](auto& r) { r.SRB_Flags |= aspi::SRB_POSTING; }, aspi::SS_INVALID_CMD},
      {"no command block", [](auto& r) { r.SRB_CDBLen = 0; }, aspi::SS_INVALID_CMD},
      {"command block too long", [](auto& r) { r.SRB_CDBLen = 17; }, aspi::SS_INVALID_CMD},
      {"unknown adapter", [](auto& r) { r.SRB_HaId = 2; }, aspi::SS_INVALID_HA},
      {"empty target", [](auto& r) { r.SRB_Target = 7; }, aspi::SS_NO_DEVICE},
      {"lun 1", [](auto& r) { r.SRB_Lun = 1; }, aspi::SS_NO_DEVICE},
  };
  for (const Refusal& refusal : refusals) {
    aspi::SRB_ExecSCSICmd r = Request(0, 1, {0x12}, aspi::SRB_DIR_IN, 36);
    refusal.change(r);
    EXPECT_EQ(manager->Send(&r), refusal.status) << refusal.name;
    EXPECT_EQ(r.SRB_Status, refusal.status) << refusal.name;
  }
  EXPECT_TRUE(passthrough->seen().empty());

  aspi::SRB_ExecSCSICmd largest = Request(0, 1, {0xF3, 0x0F, 0x82}, aspi::SRB_DIR_OUT, 65536);
  EXPECT_EQ(Run(largest), aspi::SS_COMP);
}

TEST_F(ManagerTest, FlashProgrammingGetsTheLongTimeOut) {
  StandardTree();
  Build();
  const std::initializer_list<std::uint8_t> blocks[] = {
      {0xF3, 0x0F, 0x80}, {0xF3, 0x0F, 0x83}, {0xF3, 0x0F, 0x82}, {0x12}, {0x00}};
  for (const auto& cdb : blocks) {
    aspi::SRB_ExecSCSICmd r = Request(0, 1, cdb);
    ASSERT_EQ(Run(r), aspi::SS_COMP);
  }
  const auto seen = passthrough->seen();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].timeoutMs, aspi::core::kFlashTimeoutMs);
  EXPECT_EQ(seen[1].timeoutMs, aspi::core::kFlashTimeoutMs);
  EXPECT_EQ(seen[2].timeoutMs, aspi::core::kCommandTimeoutMs);
  EXPECT_EQ(seen[3].timeoutMs, aspi::core::kCommandTimeoutMs);
  EXPECT_EQ(seen[4].timeoutMs, aspi::core::kCommandTimeoutMs);
}

// The request's buffer goes to the kernel as the caller filled it, so that where the driver
// reports no residual a byte the device did not send keeps the caller's fill (the caller's way
// to see a short read); where it reports one, what did not move reads as zero. Never an earlier
// command's bytes, never a write past the request.
TEST_F(ManagerTest, DataInGoesOutAsTheCallerFilledItAndIsZeroedPastTheResidual) {
  struct ResidCase {
    std::int32_t resid;
    std::uint8_t status;
    std::size_t moved;
  };
  const ResidCase cases[] = {
      {0, aspi::SS_COMP, 36},   {4, aspi::SS_COMP, 32},  {36, aspi::SS_COMP, 0},
      {1000, aspi::SS_COMP, 0}, {-5, aspi::SS_COMP, 36}, {INT32_MAX, aspi::SS_COMP, 0},
      {20, aspi::SS_ERR, 16},  // a check condition keeps no stale bytes either
  };
  StandardTree();
  std::int32_t resid = 0;
  std::uint8_t scsiStatus = 0;
  bool callersBytesSent = false;
  passthrough->respond = [&](const std::string&, const CommandIo& io) -> IoOutcome {
    // The buffer the kernel copies in before the command: the caller's.
    callersBytesSent =
        std::all_of(io.data.begin(), io.data.end(), [](std::uint8_t b) { return b == 0x55; });
    // The kernel copies its whole bounce buffer up, stale bytes included.
    std::fill(io.data.begin(), io.data.end(), 0xA0);
    const std::uint8_t sense[] = {0x70, 0, 0x03, 0, 0, 0, 0, 10};
    std::copy(std::begin(sense), std::end(sense), io.sense.begin());
    return {.scsiStatus = scsiStatus, .senseWritten = sizeof sense, .resid = resid};
  };
  Build();
  for (const ResidCase& c : cases) {
    SCOPED_TRACE(c.resid);
    resid = c.resid;
    scsiStatus = c.status == aspi::SS_COMP ? 0x00 : 0x02;
    buffer.fill(0x55);
    aspi::SRB_ExecSCSICmd r = Request(0, 1, {0xF3, 0x0E, 0x07}, aspi::SRB_DIR_IN, 36);
    ASSERT_EQ(Run(r), c.status);
    EXPECT_TRUE(callersBytesSent);
    EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + 36, 0xA0), static_cast<long>(c.moved));
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(c.moved), buffer.begin() + 36,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(buffer[36], 0x55);
  }
}

// A drive that keeps part of a chunk has not taken the chunk: the request fails as a data
// over- or under-run, and a data-in that came back short still succeeds, flagged as one.
TEST_F(ManagerTest, DataOutTakenInPartFailsAndAShortDataInIsFlagged) {
  struct ShortCase {
    std::uint8_t flags;
    std::int32_t resid;
    std::uint8_t status;
    std::uint8_t haStat;
  };
  const ShortCase cases[] = {
      {aspi::SRB_DIR_OUT, 0, aspi::SS_COMP, 0x00},   {aspi::SRB_DIR_OUT, 2, aspi::SS_ERR, 0x12},
      {aspi::SRB_DIR_OUT, 5000, aspi::SS_ERR, 0x12}, {aspi::SRB_DIR_OUT, -2, aspi::SS_COMP, 0x00},
      {aspi::SRB_DIR_IN, 2, aspi::SS_COMP, 0x12},    {aspi::SRB_DIR_IN, 0, aspi::SS_COMP, 0x00},
      {aspi::SRB_DIR_IN, -2, aspi::SS_COMP, 0x00},
  };
  StandardTree();
  std::int32_t resid = 0;
  passthrough->respond = [&](const std::string&, const CommandIo&) {
    return IoOutcome{.resid = resid};
  };
  Build();
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.resid));
    resid = c.resid;
    aspi::SRB_ExecSCSICmd r = Request(0, 1, {0xF3, 0x0F, 0x82}, c.flags, 0x8000);
    ASSERT_EQ(Run(r), c.status);
    EXPECT_EQ(r.SRB_HaStat, c.haStat);
    EXPECT_EQ(r.SRB_TargStat, 0x00);
  }
}

TEST_F(ManagerTest, ARefusedSubmissionFailsTheCommandOnly) {
  StandardTree();
  passthrough->submitErrors = {ENOMEM};
  Build();
  aspi::SRB_ExecSCSICmd r = Request(0, 1, {0x00});
  EXPECT_EQ(Run(r), aspi::SS_ERR);
  EXPECT_EQ(r.SRB_HaStat, 0x00);
  EXPECT_EQ(Run(r), aspi::SS_COMP);
  EXPECT_EQ(passthrough->seen().size(), 1u);
  EXPECT_EQ(passthrough->opened().size(), 3u);  // the node stayed open
  EXPECT_TRUE(passthrough->closed().empty());
}

// A signal that interrupts the submission, the wait or the read never sends the command
// again: an interrupted submission submitted nothing, and the wait and the read are made
// again until the one result is collected.
TEST_F(ManagerTest, AnInterruptedCommandIsSubmittedOnce) {
  StandardTree();
  passthrough->submitErrors = {EINTR, EINTR};
  passthrough->waitErrors = {EINTR};
  passthrough->collectErrors = {EINTR, EAGAIN, EINTR};
  passthrough->respond = [](const std::string&, const CommandIo& io) {
    io.data[0] = 0xA0;
    return IoOutcome{};
  };
  Build();
  // READ BUFFER, which a drive may not get twice.
  aspi::SRB_ExecSCSICmd r =
      Request(0, 1, {0x3C, 0x02, 0, 0, 0, 0, 0, 0, 36, 0}, aspi::SRB_DIR_IN, 36);
  ASSERT_EQ(Run(r), aspi::SS_COMP);
  EXPECT_EQ(buffer[0], 0xA0);
  EXPECT_EQ(passthrough->seen().size(), 1u);
  const FakePassthrough::Calls calls = passthrough->calls();
  EXPECT_EQ(calls.submit, 3);
  EXPECT_EQ(calls.wait, 2);     // after the empty read: interrupted, then until the result
  EXPECT_EQ(calls.collect, 4);  // interrupted, empty, interrupted, the result
  EXPECT_EQ(calls.exchange, 0);
}

// Only a command that a drive answers the same however often it comes (it changes nothing and
// leaves a pending unit attention pending) is sent in one call, and sent again when a signal
// interrupted that call; every other command is submitted once whatever interrupts it.
TEST_F(ManagerTest, OnlyCommandsHarmlessTwiceMayReachTheDriveAgainAfterASignal) {
  struct Case {
    std::initializer_list<std::uint8_t> cdb;
    bool oneCall;
  };
  const Case cases[] = {
      {{0x12, 0, 0, 0, 36}, true},                        // INQUIRY
      {{0x12, 0x01, 0x80, 0, 36}, true},                  // INQUIRY, a page of vital data
      {{0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 36}, true},         // REPORT LUNS
      {{0x00}, false},                                    // TEST UNIT READY clears an attention
      {{0x03, 0, 0, 0, 18}, false},                       // REQUEST SENSE clears the sense
      {{0x3C, 0x02, 0, 0, 0, 0, 0, 0, 36, 0}, false},     // READ BUFFER
      {{0xF3, 0x0F, 0x81, 0, 0, 0, 0, 0, 36, 0}, false},  // a vendor command
  };
  StandardTree();
  Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::uint8_t>(c.cdb)));
    const FakePassthrough::Calls before = passthrough->calls();
    const std::size_t seenBefore = passthrough->seen().size();
    passthrough->exchangeErrors = {EINTR};
    passthrough->collectErrors = {EINTR};
    aspi::SRB_ExecSCSICmd r = Request(0, 1, c.cdb, aspi::SRB_DIR_IN, 36);
    ASSERT_EQ(Run(r), aspi::SS_COMP);
    const FakePassthrough::Calls after = passthrough->calls();
    EXPECT_EQ(passthrough->seen().size() - seenBefore, c.oneCall ? 2u : 1u);
    EXPECT_EQ(after.exchange - before.exchange, c.oneCall ? 2 : 0);
    EXPECT_EQ(after.submit - before.submit, c.oneCall ? 0 : 1);
    passthrough->exchangeErrors.clear();
    passthrough->collectErrors.clear();
  }
}

// A result that cannot be collected may still be waiting in the node: the request fails and
// the next one goes through a node opened anew.
TEST_F(ManagerTest, AResultThatCannotBeCollectedGivesUpTheNode) {
  StandardTree();
  passthrough->collectErrors = {EIO};
  Build();
  aspi::SRB_ExecSCSICmd r = Request(0, 1, {0x00});
  EXPECT_EQ(Run(r), aspi::SS_ERR);
  EXPECT_EQ(passthrough->closed(), std::vector<std::string>{tree.Node(1)});
  EXPECT_EQ(Run(r), aspi::SS_COMP);
  const auto seen = passthrough->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(passthrough->opened().size(), 4u);
  EXPECT_EQ(passthrough->opened().back(), tree.Node(1));
}

// The worker waits on drives that program their flash and takes no signal that a handler
// could catch: those go to the program's other threads. Fault signals stay open.
TEST_F(ManagerTest, TheWorkerTakesNoCatchableSignal) {
  StandardTree();
  sigset_t workerMask;
  sigemptyset(&workerMask);
  passthrough->respond = [&](const std::string&, const CommandIo&) {
    pthread_sigmask(SIG_BLOCK, nullptr, &workerMask);
    return IoOutcome{};
  };
  Build();
  aspi::SRB_ExecSCSICmd r = Request(0, 1, {0xF3, 0x0F, 0x80});
  ASSERT_EQ(Run(r), aspi::SS_COMP);
  for (const int blocked : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGUSR1, SIGALRM,
                            SIGCHLD, SIGPIPE, SIGWINCH, SIGRTMIN}) {
    EXPECT_EQ(sigismember(&workerMask, blocked), 1) << blocked;
  }
  for (const int open : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    EXPECT_EQ(sigismember(&workerMask, open), 0) << open;
  }
  sigset_t callerMask;
  pthread_sigmask(SIG_BLOCK, nullptr, &callerMask);
  EXPECT_EQ(sigismember(&callerMask, SIGINT), 0);  // the caller's own mask is left alone
}

// The drive resets after the commit and the kernel takes a moment to probe it again: the
// commit is not sent again, and the request after it waits for the device's new node (in
// sysfs first, its device's only a little later) rather than failing while the kernel is
// still probing.
TEST_F(ManagerTest, TheRequestAfterANodeWentWaitsForTheDeviceToComeBack) {
  StandardTree();
  passthrough->respond = [&](const std::string& path, const CommandIo&) {
    return path == tree.Node(1) ? IoOutcome{.error = ENODEV} : IoOutcome{};
  };
  reprobeWait = std::chrono::seconds(8);
  Build();
  tree.RemoveNode(1);
  aspi::SRB_ExecSCSICmd commit = Request(0, 1, {0xF3, 0x0F, 0x80});
  EXPECT_EQ(Run(commit), aspi::SS_ERR);
  EXPECT_EQ(commit.SRB_HaStat, 0x0E);

  aspi::SRB_ExecSCSICmd inquiry = Request(0, 1, {0x12}, aspi::SRB_DIR_IN, 36);
  ASSERT_EQ(manager->Send(&inquiry), aspi::SS_PENDING);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(StatusOf(inquiry), aspi::SS_PENDING);  // the kernel is still probing
  tree.AddNode(6, "0:0:1:0", aspi::DTYPE_CDROM);
  EXPECT_EQ(WaitFor(inquiry), aspi::SS_COMP);

  const auto seen = passthrough->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].cdb[0], 0xF3);
  EXPECT_EQ(seen[1].path, tree.Node(6));
  EXPECT_EQ(seen[1].cdb[0], 0x12);
  EXPECT_EQ(complaints.Text(), "");  // nothing reported while the node was being made
}

// A drive unplugged under its commit and plugged in again (a USB drive) comes back as a new
// SCSI host's device on its own port. The commit is not sent again; the next request finds the
// drive under the new host by its port, channel, target, type, vendor and model, passing over a
// drive of another maker that appeared beside it, a device of a host that was there from the
// start and a drive alike in all but its port.
TEST_F(ManagerTest, FindsADrivePluggedInAgainUnderANewHost) {
  tree.AddNode(0, "2:0:0:0", aspi::DTYPE_CDROM, "usb1/1-1/1-1:1.0");
  tree.AddNode(1, "5:0:0:0", aspi::DTYPE_CDROM);
  tree.Identify("5:0:0:0", "OTHER", "CD-ROM 52X");
  passthrough->respond = [&](const std::string& path, const CommandIo&) {
    return path == tree.Node(0) ? IoOutcome{.error = ENODEV} : IoOutcome{};
  };
  Build();
  tree.RemoveNode(0);
  tree.RemoveNode(1);
  tree.AddNode(8, "5:0:0:0", aspi::DTYPE_CDROM);  // host 5 was known: not taken
  aspi::SRB_ExecSCSICmd commit = Request(0, 0, {0xF3, 0x0F, 0x80});
  EXPECT_EQ(Run(commit), aspi::SS_ERR);

  tree.AddNode(6, "6:0:0:0", aspi::DTYPE_CDROM, "usb1/1-1/1-1:1.0");
  tree.Identify("6:0:0:0", "OTHER", "CD-ROM 52X");
  tree.AddNode(9, "9:0:0:0", aspi::DTYPE_CDROM, "usb1/1-2/1-2:1.0");  // alike, another port
  tree.AddNode(7, "7:0:0:0", aspi::DTYPE_CDROM, "usb1/1-1/1-1:1.0");
  aspi::SRB_ExecSCSICmd next = Request(0, 0, {0x00});
  EXPECT_EQ(Run(next), aspi::SS_COMP);
  EXPECT_EQ(Run(next), aspi::SS_COMP);
  const auto seen = passthrough->seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, tree.Node(0));
  EXPECT_EQ(seen[1].path, tree.Node(7));
  EXPECT_EQ(seen[2].path, tree.Node(7));
}

// While the drive is away, others appear where it was: at its very address (the kernel gives
// a freed host number out again) on another port, on its port with another serial number, and
// alike on another port under a new host. None of them is ever sent a command; the drive itself,
// back on its port, is.
TEST_F(ManagerTest, TakesNothingButTheDriveThatWent) {
  tree.AddNode(1, "0:0:1:0", aspi::DTYPE_CDROM, "pci0000:00/0000:00:1f.2/ata1");
  tree.Serial("0:0:1:0", "SERIAL-A");
  passthrough->submitErrors = {ENODEV};
  Build();
  tree.RemoveNode(1);
  aspi::SRB_ExecSCSICmd r = Request(0, 1, {0x00});
  EXPECT_EQ(Run(r), aspi::SS_ERR);

  struct Impostor {
    const char* address;
    const char* port;
    const char* serial;
  };
  const Impostor impostors[] = {
      {"0:0:1:0", "pci0000:00/0000:00:1f.2/ata2", "SERIAL-A"},
      {"0:0:1:0", "pci0000:00/0000:00:1f.2/ata1", "SERIAL-B"},
      {"4:0:1:0", "pci0000:00/0000:00:1f.2/ata3", "SERIAL-A"},
  };
  std::uint32_t n = 6;
  for (const Impostor& i : impostors) {
    SCOPED_TRACE(i.port);
    tree.AddNode(n, i.address, aspi::DTYPE_CDROM, i.port);
    tree.Serial(i.address, i.serial);
    EXPECT_EQ(Run(r), aspi::SS_ERR);
    tree.RemoveNode(n++);
  }
  EXPECT_TRUE(passthrough->seen().empty());

  tree.AddNode(n, "0:0:1:0", aspi::DTYPE_CDROM, "pci0000:00/0000:00:1f.2/ata1");
  tree.Serial("0:0:1:0", "SERIAL-A");
  EXPECT_EQ(Run(r), aspi::SS_COMP);
  ASSERT_EQ(passthrough->seen().size(), 1u);
  EXPECT_EQ(passthrough->seen()[0].path, tree.Node(n));
}

// A node refused at submission has gone before the command left; the device is looked for
// again on the next request, and its new node must be its own and free before it is used.
TEST_F(ManagerTest, FindsTheDeviceAgainUnderItsNewNode) {
  StandardTree();
  passthrough->submitErrors = {ENODEV};
  Build();
  tree.RemoveNode(1);
  aspi::SRB_ExecSCSICmd r = Request(0, 1, {0x00});
  EXPECT_EQ(Run(r), aspi::SS_ERR);
  EXPECT_EQ(r.SRB_HaStat, 0x0E);
  EXPECT_EQ(Run(r), aspi::SS_ERR);  // not back yet: nothing is sent

  // Back under a node that the kernel has since given to another device: a disk, then
  // another CD-ROM drive, which a check of the type alone would take for this one.
  tree.AddNode(6, "0:0:1:0", aspi::DTYPE_CDROM);
  tree.Rebind(6, "5:0:0:0", aspi::DTYPE_DASD);
  EXPECT_EQ(Run(r), aspi::SS_ERR);
  tree.Rebind(6, "5:0:0:0", aspi::DTYPE_CDROM);
  EXPECT_EQ(Run(r), aspi::SS_ERR);
  tree.Rebind(6, "0:0:1:0", aspi::DTYPE_CDROM);
  tree.RemoveNode(6);
  tree.AddNode(7, "0:0:1:0", aspi::DTYPE_CDROM);
  EXPECT_EQ(Run(r), aspi::SS_COMP);
  EXPECT_EQ(Run(r), aspi::SS_COMP);

  const auto seen = passthrough->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, tree.Node(7));
  EXPECT_EQ(seen[1].path, tree.Node(7));
  EXPECT_EQ(passthrough->closed(),
            (std::vector<std::string>{tree.Node(1), tree.Node(6), tree.Node(6)}));
  const auto locked = passthrough->locked();
  ASSERT_FALSE(locked.empty());
  EXPECT_EQ(locked.back(), tree.Node(7));
  EXPECT_NE(
      complaints.Text().find(tree.Node(6) + " now belongs to another device (5:0:0:0, type 0)"),
      std::string::npos)
      << complaints.Text();
}

// A node number that the kernel gave to another device after sysfs was read, or whose device
// cannot be asked, is closed and its target answers no device.
TEST_F(ManagerTest, ANodeThatIsNotTheDevicesIsNotOffered) {
  StandardTree();
  tree.Rebind(1, "2:0:0:0", aspi::DTYPE_DASD);
  tree.AddNode(3, "0:0:3:0", aspi::DTYPE_CDROM);
  tree.Rebind(3, "0:0:3:0", aspi::DTYPE_DASD);  // same address, another type
  tree.AddNode(4, "0:0:4:0", aspi::DTYPE_CDROM);
  tree.AddNode(5, "0:0:5:0", aspi::DTYPE_CDROM);
  tree.Rebind(5, "4:0:5:0", aspi::DTYPE_CDROM);  // another CD-ROM drive, at another address
  aspi::sg::Manager& m = Build();
  EXPECT_EQ(complaints.Text(),
            "ASPI manager: " + tree.Node(1) +
                " now belongs to another device (2:0:0:0, type 0); its target answers no device\n"
                "ASPI manager: " +
                tree.Node(3) +
                " now belongs to another device (0:0:3:0, type 0); its target answers no device\n"
                "ASPI manager: " +
                tree.Node(5) +
                " now belongs to another device (4:0:5:0, type 5); its target answers no device\n");
  EXPECT_EQ(passthrough->closed(),
            (std::vector<std::string>{tree.Node(1), tree.Node(3), tree.Node(5)}));
  EXPECT_EQ(passthrough->locked(),
            (std::vector<std::string>{tree.Node(0), tree.Node(2), tree.Node(4)}));
  for (const std::uint8_t target : {1, 3, 5}) {
    aspi::SRB_GDEVBlock scan{};
    scan.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
    scan.SRB_Target = target;
    EXPECT_EQ(m.Send(&scan), aspi::SS_NO_DEVICE) << int(target);
  }
}

// Another program (a second instance, of any user) holds the drive's node: the drive is not
// offered, and the node is named like one that cannot be opened. The nodes taken stay locked
// until the library is released.
TEST_F(ManagerTest, ANodeAnotherProgramHoldsIsNotOffered) {
  StandardTree();
  passthrough->lockErrors[tree.Node(1)] = EWOULDBLOCK;
  passthrough->lockErrors[tree.Node(2)] = ENOLCK;
  aspi::sg::Manager& m = Build();
  EXPECT_EQ(complaints.Text(), "ASPI manager: " + tree.Node(1) +
                                   " is in use by another program; its target answers no device\n"
                                   "ASPI manager: " +
                                   tree.Node(2) + ": " + std::strerror(ENOLCK) +
                                   "; its target answers no device\n");
  EXPECT_EQ(m.SupportInfo(), aspi::SupportInfo(1, aspi::SS_COMP));
  aspi::SRB_ExecSCSICmd r = Request(0, 1, {0x00});
  EXPECT_EQ(m.Send(&r), aspi::SS_NO_DEVICE);
  EXPECT_EQ(passthrough->locked(), std::vector<std::string>{tree.Node(0)});
  EXPECT_EQ(passthrough->closed(), (std::vector<std::string>{tree.Node(1), tree.Node(2)}));
  manager.reset();
  EXPECT_EQ(passthrough->closed().back(), tree.Node(0));
}

// The drive another program holds is still named to the program, with what the kernel read of
// it; a node that fails for another reason is not "held".
TEST_F(ManagerTest, TellsWhichDrivesAnotherProgramHolds) {
  StandardTree();
  tree.Identify("0:0:1:0", "VYK", "CD-RW CRX4");
  tree.Revision("0:0:1:0", "DU05");
  passthrough->lockErrors[tree.Node(1)] = EWOULDBLOCK;
  passthrough->lockErrors[tree.Node(2)] = ENOLCK;
  const aspi::sg::Manager& m = Build();
  std::array<char, 256> text{};
  const std::uint32_t length = m.Held().Copy(text.data(), text.size());
  EXPECT_EQ(std::string(text.data(), length), tree.Node(1) + "\tVYK     CD-RW CRX4      DU05\n");
  // A buffer too small gets what fits and learns the whole length.
  std::array<char, 4> small{};
  EXPECT_EQ(m.Held().Copy(small.data(), small.size()), length);
  EXPECT_EQ(std::string(small.data(), small.size()), tree.Node(1).substr(0, 4));
}

// The kernel's lock: two opens of one file, as two programs would hold them.
TEST(LinuxPassthrough, LockIsExclusiveBetweenOpens) {
  testing_support::TempDir dir;
  const std::string path = (std::filesystem::path(dir.path()) / "node").string();
  std::ofstream(path) << "x";
  aspi::sg::Passthrough& kernel = aspi::sg::LinuxPassthrough();
  const int first = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  const int second = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(kernel.Lock(first), 0);
  EXPECT_EQ(kernel.Lock(second), EWOULDBLOCK);
  kernel.Close(first);
  EXPECT_EQ(kernel.Lock(second), 0);
  kernel.Close(second);
}

// The checks are made on the request as it was sent; a host that rewrites its record while
// the request waits its turn changes nothing the kernel gets.
TEST_F(ManagerTest, SendsTheRequestAsItWasAccepted) {
  StandardTree();
  KernelGate gate(*passthrough);
  Build();
  aspi::SRB_ExecSCSICmd first = Request(0, 1, {0xF3, 0x0F, 0x80});
  aspi::SRB_ExecSCSICmd second = Request(1, 2, {0x12, 0, 0, 0, 36}, aspi::SRB_DIR_IN, 36);
  ASSERT_EQ(manager->Send(&first), aspi::SS_PENDING);
  gate.WaitUntilEntered();
  ASSERT_EQ(manager->Send(&second), aspi::SS_PENDING);
  second.SRB_HaId = 0;
  second.SRB_Target = 7;  // no device
  second.SRB_Flags = aspi::SRB_DIR_OUT;
  second.SRB_BufLen = 0x7FFFFFFF;
  second.SRB_CDBLen = 16;
  second.CDBByte[0] = 0xF3;
  gate.Open();

  EXPECT_EQ(WaitFor(second), aspi::SS_COMP);
  const auto seen = passthrough->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].path, tree.Node(2));
  EXPECT_EQ(seen[1].direction, aspi::sg::Direction::In);
  EXPECT_EQ(seen[1].length, 36u);
  EXPECT_EQ(seen[1].cdb, (std::vector<std::uint8_t>{0x12, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
