// What every manager of ours must do, written once and run over each of them
// (tests/aspi/contract/rigs.h): the scan and its numbering, a command with data in and with data
// out, sense, short transfers, a drive that goes and comes back, abort and stop. A new manager
// gets a rig here and passes these before anything else is asked of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "aspi/abi.h"
#include "scsi/opcodes.h"
#include "scsi/sense.h"
#include "tests/aspi/contract/rigs.h"

namespace manager_contract {
namespace {

using aspi::core::Direction;
using namespace std::chrono_literals;

std::uint8_t StatusOf(aspi::SRB_ExecSCSICmd& request) {
  return std::atomic_ref<std::uint8_t>(request.SRB_Status).load(std::memory_order_acquire);
}

// The final status of a request: at once, or once the worker has ended it (SS_PENDING when it
// does not within seconds).
std::uint8_t Finished(std::uint32_t returned, aspi::SRB_ExecSCSICmd& request) {
  if (returned != aspi::SS_PENDING)
    return static_cast<std::uint8_t>(returned);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (StatusOf(request) == aspi::SS_PENDING && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  return StatusOf(request);
}

// Keeps the drive's first command until it is opened: the flash commit, which every manager
// carries out on its worker, so that the requests after it wait in the queue.
class DriveGate {
 public:
  DriveScript Script() {
    return [this](const DriveCommand&) {
      std::unique_lock lock(mutex_);
      entered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      return DriveAnswer{};
    };
  }
  void WaitUntilEntered() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [this] { return entered_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

class ManagerContract : public testing::TestWithParam<RigFactory> {
 protected:
  void SetUp() override { rig = GetParam().make(); }
  void TearDown() override { rig.reset(); }

  aspi::SRB_ExecSCSICmd Request(std::initializer_list<std::uint8_t> cdb, std::uint8_t flags = 0,
                                std::uint32_t length = 0) {
    aspi::SRB_ExecSCSICmd r{};
    r.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    r.SRB_HaId = rig->Adapter();
    r.SRB_Target = rig->Target();
    r.SRB_Flags = flags;
    r.SRB_BufLen = length;
    r.SRB_BufPointer = buffer.data();
    r.SRB_SenseLen = aspi::kSenseBytes;
    r.SRB_CDBLen = 12;
    std::copy(cdb.begin(), cdb.end(), r.CDBByte);
    return r;
  }
  std::uint8_t Run(aspi::SRB_ExecSCSICmd& r) { return Finished(rig->Send(&r), r); }
  aspi::SRB_ExecSCSICmd Commit() {
    return Request(
        {scsi::kVendor, scsi::kCommitFlash.subcode, scsi::kCommitFlash.function, 0, 0, 0, 0, 0, 0});
  }
  // The drive holds a commit at the gate, and a test unit ready waits behind it.
  void HoldCommitWithReadyWaiting(DriveGate& gate) {
    rig->Build(gate.Script());
    commit = Commit();
    ASSERT_EQ(rig->Send(&commit), aspi::SS_PENDING);
    gate.WaitUntilEntered();
    ready = Request({scsi::kTestUnitReady});
    ASSERT_EQ(rig->Send(&ready), aspi::SS_PENDING);
  }

  std::unique_ptr<Rig> rig;
  std::array<std::uint8_t, 65536> buffer{};
  aspi::SRB_ExecSCSICmd commit{};
  aspi::SRB_ExecSCSICmd ready{};
};

// One adapter, the drive as a CD-ROM device at its number, no device beside it.
TEST_P(ManagerContract, ScansOneAdapterWithTheDriveAtItsNumber) {
  rig->Build([](const DriveCommand&) { return DriveAnswer{}; });
  EXPECT_EQ(rig->SupportInfo(), aspi::SupportInfo(1, aspi::SS_COMP));

  aspi::SRB_HAInquiry adapter{};
  adapter.SRB_Cmd = aspi::SC_HA_INQUIRY;
  EXPECT_EQ(rig->Send(&adapter), aspi::SS_COMP);
  EXPECT_EQ(adapter.HA_Count, 1);
  EXPECT_GT(adapter.HA_Unique[3], rig->Target());

  aspi::SRB_GDEVBlock scan{};
  scan.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
  scan.SRB_HaId = rig->Adapter();
  scan.SRB_Target = rig->Target();
  EXPECT_EQ(rig->Send(&scan), aspi::SS_COMP);
  EXPECT_EQ(scan.SRB_DeviceType, aspi::DTYPE_CDROM);
  scan.SRB_Target = static_cast<std::uint8_t>(rig->Target() + 1);
  EXPECT_EQ(rig->Send(&scan), aspi::SS_NO_DEVICE);
  EXPECT_TRUE(rig->Taken().empty());
}

// A data-in comes back whole, a data-out reaches the drive whole, a command without data
// moves none; the drive takes each block as it was sent.
TEST_P(ManagerContract, CarriesCommandsAndTheirDataBothWays) {
  std::vector<std::uint8_t> answer(36);
  for (std::size_t i = 0; i < answer.size(); ++i)
    answer[i] = static_cast<std::uint8_t>(0x40 + i);
  rig->Build([&](const DriveCommand&) { return DriveAnswer{.dataIn = answer}; });

  aspi::SRB_ExecSCSICmd inquiry = Request({scsi::kInquiry, 0, 0, 0, 36}, aspi::SRB_DIR_IN, 36);
  ASSERT_EQ(Run(inquiry), aspi::SS_COMP);
  EXPECT_EQ(inquiry.SRB_HaStat, 0);
  EXPECT_EQ(inquiry.SRB_TargStat, 0);
  EXPECT_TRUE(std::equal(answer.begin(), answer.end(), buffer.begin()));

  std::fill_n(buffer.begin(), 128, 0x5A);
  aspi::SRB_ExecSCSICmd write =
      Request({scsi::kVendor, scsi::kWriteBufferChunk.subcode, scsi::kWriteBufferChunk.function, 0,
               0, 0, 0x10, 0, 0, 0x80},
              aspi::SRB_DIR_OUT, 128);
  ASSERT_EQ(Run(write), aspi::SS_COMP);

  aspi::SRB_ExecSCSICmd ready = Request({scsi::kTestUnitReady});
  ASSERT_EQ(Run(ready), aspi::SS_COMP);

  const std::vector<DriveCommand> taken = rig->Taken();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].cdb[0], scsi::kInquiry);
  EXPECT_EQ(taken[0].direction, Direction::In);
  EXPECT_EQ(taken[0].length, 36u);
  EXPECT_EQ(taken[1].direction, Direction::Out);
  EXPECT_EQ(taken[1].cdb[6], 0x10);
  EXPECT_EQ(taken[1].dataOut, std::vector<std::uint8_t>(128, 0x5A));
  EXPECT_EQ(taken[2].direction, Direction::None);
  EXPECT_EQ(taken[2].length, 0u);
}

// A refusal with sense: an error with check condition, the sense bytes in fixed format.
TEST_P(ManagerContract, ARefusalComesBackWithItsSense) {
  rig->Build(
      [](const DriveCommand&) { return DriveAnswer{.checkCondition = scsi::kMediumNotPresent}; });
  aspi::SRB_ExecSCSICmd ready = Request({scsi::kTestUnitReady});
  ASSERT_EQ(Run(ready), aspi::SS_ERR);
  EXPECT_EQ(ready.SRB_HaStat, 0);
  EXPECT_EQ(ready.SRB_TargStat, 0x02);
  EXPECT_EQ(ready.SenseArea[0] & 0x7F, 0x70);
  EXPECT_EQ(ready.SenseArea[2] & 0x0F, scsi::kMediumNotPresent.key);
  EXPECT_EQ(ready.SenseArea[12], scsi::kMediumNotPresent.asc);
  EXPECT_EQ(ready.SenseArea[13], scsi::kMediumNotPresent.ascq);
}

// A data-in the drive ends early is still its answer, flagged as a short one, with zeros where
// nothing came (or, on the simulated bus, what was there before: never other bytes) and
// nothing past the request touched.
TEST_P(ManagerContract, AShortDataInSucceedsFlaggedWithZerosWhereNothingCame) {
  rig->Build([](const DriveCommand&) {
    return DriveAnswer{.dataIn = std::vector<std::uint8_t>(8, 0x11)};
  });
  std::fill_n(buffer.begin(), 64, 0xEE);
  aspi::SRB_ExecSCSICmd inquiry = Request({scsi::kInquiry, 0, 0, 0, 36}, aspi::SRB_DIR_IN, 36);
  ASSERT_EQ(Run(inquiry), aspi::SS_COMP);
  EXPECT_EQ(inquiry.SRB_HaStat, aspi::HASTAT_DO_DU);
  EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + 8, 0x11), 8);
  const std::uint8_t notCome = rig->ZeroesWhatDidNotCome() ? 0x00 : 0xEE;
  EXPECT_EQ(std::count(buffer.begin() + 8, buffer.begin() + 36, notCome), 28);
  EXPECT_EQ(std::count(buffer.begin() + 36, buffer.begin() + 64, 0xEE), 28);
}

// A data-out the drive took only in part is never a success, where the system says so.
TEST_P(ManagerContract, ADataOutTakenInPartFails) {
  if (!rig->TellsDataOutTaken())
    GTEST_SKIP() << "this system does not say how much of a data-out the drive took";
  rig->Build([](const DriveCommand&) { return DriveAnswer{.taken = 100}; });
  aspi::SRB_ExecSCSICmd write =
      Request({scsi::kVendor, scsi::kWriteBufferChunk.subcode, scsi::kWriteBufferChunk.function, 0,
               0, 0, 0x10, 0, 0, 0x80},
              aspi::SRB_DIR_OUT, 128);
  EXPECT_EQ(Run(write), aspi::SS_ERR);
  EXPECT_EQ(write.SRB_HaStat, aspi::HASTAT_DO_DU);
}

// A drive that goes (it resets and the system removes it) fails the command that found it
// gone, and that command is not sent again; once it is back, under whatever name, the next
// request reaches it at its own number.
TEST_P(ManagerContract, ADriveThatGoesFailsOnceAndIsFoundAgain) {
  if (!rig->CanGoAway())
    GTEST_SKIP() << "this bus has no drive that goes away";
  rig->Build([](const DriveCommand&) { return DriveAnswer{}; });
  rig->GoAway();
  commit = Commit();
  EXPECT_EQ(Run(commit), aspi::SS_ERR);
  EXPECT_EQ(commit.SRB_HaStat, 0x0E);

  rig->ComeBack();
  ready = Request({scsi::kTestUnitReady});
  EXPECT_EQ(Run(ready), aspi::SS_COMP);
  const std::vector<DriveCommand> taken = rig->Taken();
  ASSERT_EQ(taken.size(), 1u);  // the commit never reached the drive again
  EXPECT_EQ(taken[0].cdb[0], scsi::kTestUnitReady);
}

// A request waiting behind one that the drive is carrying out can be taken back; the one at
// the drive cannot, and ends as the drive ends it.
TEST_P(ManagerContract, AbortTakesBackAWaitingRequestOnly) {
  DriveGate gate;
  ASSERT_NO_FATAL_FAILURE(HoldCommitWithReadyWaiting(gate));

  aspi::SRB_Abort abort{};
  abort.SRB_Cmd = aspi::SC_ABORT_SRB;
  abort.SRB_HaId = rig->Adapter();
  abort.SRB_ToAbort = &ready;
  EXPECT_EQ(rig->Send(&abort), aspi::SS_COMP);
  EXPECT_EQ(StatusOf(ready), aspi::SS_ABORTED);
  abort.SRB_ToAbort = &commit;
  EXPECT_EQ(rig->Send(&abort), aspi::SS_ABORT_FAIL);
  EXPECT_EQ(StatusOf(commit), aspi::SS_PENDING);

  gate.Open();
  EXPECT_EQ(Finished(aspi::SS_PENDING, commit), aspi::SS_COMP);
  EXPECT_EQ(rig->Taken().size(), 1u);
}

// A manager that goes lets the drive end the command it has, and ends the waiting ones as
// aborted: none stays pending, none reaches the drive.
TEST_P(ManagerContract, StoppingEndsEveryWaitingRequest) {
  DriveGate gate;
  ASSERT_NO_FATAL_FAILURE(HoldCommitWithReadyWaiting(gate));

  std::promise<void> stopBegun;
  rig->OnStopBegun([&stopBegun] { stopBegun.set_value(); });
  std::thread stop([&] { rig->DestroyManager(); });
  stopBegun.get_future().wait();
  gate.Open();
  stop.join();
  EXPECT_EQ(StatusOf(commit), aspi::SS_COMP);
  EXPECT_EQ(StatusOf(ready), aspi::SS_ABORTED);
  EXPECT_EQ(rig->Taken().size(), 1u);
}

}  // namespace

void PrintTo(const RigFactory& rig, std::ostream* os) {
  *os << rig.name;
}

namespace {

INSTANTIATE_TEST_SUITE_P(EveryManager, ManagerContract, testing::ValuesIn(Rigs()),
                         [](const testing::TestParamInfo<RigFactory>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace manager_contract
