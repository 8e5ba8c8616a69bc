#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "aspi/sim/kind.h"
#include "aspi/sim/scripted_device.h"
#include "tests/transport/rig.h"
#include "transport/transport.h"

namespace {

using aspi::sim::Bus;
using aspi::sim::Completion;
using aspi::sim::Exchange;
using aspi::sim::Outcome;
using aspi::sim::Responder;
using aspi::sim::ScriptedDevice;
using testing_support::Rig;

// One CD drive at adapter 1, target 2, answering through the given responder.
Bus DriveWith(Responder responder) {
  Bus bus;
  bus.AddAdapter();
  bus.AddAdapter();
  bus.Attach(1, 2, std::make_unique<ScriptedDevice>(aspi::DTYPE_CDROM, std::move(responder)));
  return bus;
}

// The request as the manager received it. Its pointer and wide fields are unaligned in the
// packed record, so they are read by value.
aspi::SRB_ExecSCSICmd captured{};
std::uint32_t BRISOLT_ASPI_CALL Capture(void* request) {
  std::memcpy(&captured, request, sizeof captured);
  static_cast<aspi::SRB_ExecSCSICmd*>(request)->SRB_Status = aspi::SS_COMP;
  return aspi::SS_PENDING;
}

TEST(PrepareCommand, TestUnitReadyGoesOutAsTwelveZeroBytes) {
  testing_support::FakePump pump;
  auto t = std::make_unique<transport::Transport>();
  t->pump = &pump;
  t->SendASPI32Command = &Capture;
  t->DeviceTable = {0x0000, 0x0103};
  // Leftovers of an earlier command must not survive the preparation.
  std::memset(&t->CommandRequest, 0xFF, sizeof t->CommandRequest);

  transport::PrepareCommand(*t);
  ASSERT_TRUE(transport::ExecuteCommand(*t, 1));

  EXPECT_EQ(captured.SRB_Cmd, aspi::SC_EXEC_SCSI_CMD);
  EXPECT_EQ(captured.SRB_Status, aspi::SS_PENDING);
  EXPECT_EQ(captured.SRB_HaId, 1);
  EXPECT_EQ(captured.SRB_Target, 3);
  EXPECT_EQ(captured.SRB_Lun, 0);
  EXPECT_EQ(captured.SRB_Flags, 0);
  EXPECT_EQ(+captured.SRB_Hdr_Rsvd, 0u);
  EXPECT_EQ(+captured.SRB_BufLen, 0u);
  EXPECT_EQ(static_cast<std::uint8_t*>(captured.SRB_BufPointer), t->DataBuffer.data());
  EXPECT_EQ(captured.SRB_SenseLen, 18);
  EXPECT_EQ(captured.SRB_CDBLen, 12);
  EXPECT_EQ(captured.SRB_HaStat, 0);
  EXPECT_EQ(captured.SRB_TargStat, 0);
  EXPECT_EQ(static_cast<void*>(captured.SRB_PostProc), nullptr);
  EXPECT_EQ(static_cast<void*>(captured.SRB_Rsvd2), nullptr);
  EXPECT_TRUE(std::all_of(std::begin(captured.SRB_Rsvd3), std::end(captured.SRB_Rsvd3),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(std::begin(captured.CDBByte), std::end(captured.CDBByte),
                          [](std::uint8_t b) { return b == 0; }));
  // The sense area is the manager's: preparing leaves it alone.
  EXPECT_EQ(captured.SenseArea[0], 0xFF);
}

TEST(ExecuteCommand, CopiesSenseAfterEveryCommand) {
  int calls = 0;
  Rig rig(DriveWith({[&](const Exchange&) {
    return ++calls == 1 ? Exchange::Error(aspi::sim::sense::kMediumNotPresent) : Exchange::Ok();
  }}));
  ASSERT_TRUE(transport::LoadAspi(*rig.t));
  transport::Transport& t = *rig.t;

  transport::PrepareCommand(t);
  EXPECT_FALSE(transport::ExecuteCommand(t, 0));
  EXPECT_EQ(t.SenseCopy[2] & 0x0F, 0x02);
  EXPECT_EQ(t.SenseCopy[12], 0x3A);
  EXPECT_EQ(t.SenseCopy[13], 0x00);
  const auto afterFailure = t.SenseCopy;

  // A success writes no sense, and the copy is still taken: it repeats the failure's sense,
  // which the request's sense area still holds, whatever the copy held before.
  t.SenseCopy.fill(0xEE);
  transport::PrepareCommand(t);
  EXPECT_TRUE(transport::ExecuteCommand(t, 0));
  EXPECT_EQ(t.SenseCopy, afterFailure);
}

// A data-in changes DataBuffer only up to the length it asked for. ASPI has no residual: a
// drive may end a data-in with good status after fewer bytes than it was asked for, and what
// it did not send must not be an earlier command's bytes, so it reads as zero.
struct DataInCase {
  const char* name;
  std::size_t replied;  // bytes the drive has to give
  std::uint32_t asked;
};

void PrintTo(const DataInCase& c, std::ostream* os) {
  *os << c.name;
}

class DataIn : public ::testing::TestWithParam<DataInCase> {};

TEST_P(DataIn, ChangesTheBufferOnlyAsFarAsItAsked) {
  const DataInCase& c = GetParam();
  Rig rig(DriveWith({[&](const Exchange& e) {
    const std::vector<std::uint8_t> reply(c.replied, 0x11);
    return e.Reply(reply, e.length());
  }}));
  ASSERT_TRUE(transport::LoadAspi(*rig.t));
  transport::Transport& t = *rig.t;
  t.DataBuffer.fill(0xAA);

  transport::PrepareCommand(t);
  t.CommandRequest.SRB_Flags = aspi::SRB_DIR_IN;
  t.CommandRequest.SRB_BufLen = c.asked;
  t.CommandRequest.CDBByte[0] = 0xF3;
  ASSERT_TRUE(transport::ExecuteCommand(t, 0));

  const auto sent = static_cast<std::ptrdiff_t>(std::min<std::size_t>(c.replied, c.asked));
  const auto asked = static_cast<std::ptrdiff_t>(c.asked);
  const auto begin = t.DataBuffer.begin();
  EXPECT_EQ(std::count(begin, begin + sent, 0x11), sent);
  EXPECT_EQ(std::count(begin + sent, begin + asked, 0x00), asked - sent);
  EXPECT_EQ(std::count(begin + asked, t.DataBuffer.end(), 0xAA),
            static_cast<std::ptrdiff_t>(t.DataBuffer.size()) - asked);
  // The simulated manager knows how much its drive sent, and says so.
  EXPECT_EQ(t.ShortRead, c.replied < c.asked);
}

INSTANTIATE_TEST_SUITE_P(Lengths, DataIn,
                         ::testing::Values(DataInCase{"DriveHasMoreThanAsked", 84, 4},
                                           DataInCase{"DriveEndsEarly", 3, 128},
                                           DataInCase{"DriveSendsNothing", 0, 36}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a manager reports, as the transport reads it: only a data-in that succeeded and is
// flagged as a data over- or under-run is a short read, and the next command starts unflagged.
struct Reported {
  std::uint8_t status;
  std::uint8_t haStat;
};
Reported reported{};
std::uint32_t BRISOLT_ASPI_CALL Report(void* request) {
  auto* r = static_cast<aspi::SRB_ExecSCSICmd*>(request);
  r->SRB_HaStat = reported.haStat;
  r->SRB_Status = reported.status;
  return reported.status;
}

TEST(ExecuteCommand, AShortReadIsAGoodDataInTheManagerFlagged) {
  struct Case {
    std::uint8_t flags;
    Reported reported;
    bool shortRead;
  };
  const Case cases[] = {
      {aspi::SRB_DIR_IN, {aspi::SS_COMP, 0x12}, true},
      {aspi::SRB_DIR_IN, {aspi::SS_COMP, 0x00}, false},
      {aspi::SRB_DIR_IN, {aspi::SS_ERR, 0x12}, false},
      {aspi::SRB_DIR_OUT, {aspi::SS_ERR, 0x12}, false},
      {aspi::SRB_DIR_OUT, {aspi::SS_COMP, 0x12}, false},
      {aspi::SRB_DIR_IN, {aspi::SS_COMP, 0x11}, false},
  };
  testing_support::FakePump pump;
  auto t = std::make_unique<transport::Transport>();
  t->pump = &pump;
  t->SendASPI32Command = &Report;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.reported.status) + " " +
                 std::to_string(c.reported.haStat));
    t->ShortRead = !c.shortRead;  // whatever the last command left
    reported = c.reported;
    transport::PrepareCommand(*t);
    t->CommandRequest.SRB_Flags = c.flags;
    t->CommandRequest.SRB_BufLen = 16;
    EXPECT_EQ(transport::ExecuteCommand(*t, 0), c.reported.status == aspi::SS_COMP);
    EXPECT_EQ(t->ShortRead, c.shortRead);
  }
  // A command that never goes out is not a short read either.
  t->ShortRead = true;
  t->SendASPI32Command = nullptr;
  EXPECT_FALSE(transport::ExecuteCommand(*t, 0));
  EXPECT_FALSE(t->ShortRead);
}

TEST(ExecuteCommand, ProcessesMessagesOnceAfterCompletion) {
  std::uint64_t processedDuringCommand = 99;
  testing_support::FakePump* pump = nullptr;
  Rig rig(DriveWith({[&](const Exchange&) {
    processedDuringCommand = pump->processed;
    return Exchange::Ok();
  }}));
  pump = &rig.pump;
  ASSERT_TRUE(transport::LoadAspi(*rig.t));
  ASSERT_EQ(rig.pump.processed, 0u);  // discovery processes nothing

  transport::PrepareCommand(*rig.t);
  EXPECT_TRUE(transport::ExecuteCommand(*rig.t, 0));
  EXPECT_EQ(processedDuringCommand, 0u);
  EXPECT_EQ(rig.pump.processed, 1u);
}

TEST(ExecuteCommand, WaitsForTheManagersWorkerThread) {
  Rig rig(DriveWith({}), Completion::Worker);
  rig.manager.bus().As<ScriptedDevice>(1, 2).latencyMs = 5;
  rig.manager.SetRealTime(true);
  rig.pump.spinStepMs = 0;  // only the worker ends this wait
  ASSERT_TRUE(transport::LoadAspi(*rig.t));
  transport::Transport& t = *rig.t;

  transport::PrepareCommand(t);
  t.CommandRequest.SRB_Flags = aspi::SRB_DIR_IN;
  t.CommandRequest.SRB_BufLen = 36;
  t.CommandRequest.CDBByte[0] = aspi::sim::kOpInquiry;
  t.CommandRequest.CDBByte[4] = 36;
  ASSERT_TRUE(transport::ExecuteCommand(t, 0));

  EXPECT_GT(rig.pump.spins, 0u);
  EXPECT_EQ(rig.pump.processed, 1u);
  EXPECT_EQ(t.DataBuffer[0], aspi::DTYPE_CDROM);
  EXPECT_EQ(std::string(t.DataBuffer.begin() + 8, t.DataBuffer.begin() + 16), "SIMULATE");
}

// A manager that answers in its return value and never writes SRB_Status.
std::uint32_t answer = aspi::SS_COMP;
std::uint32_t BRISOLT_ASPI_CALL AnswerInReturn(void*) {
  return answer;
}

class FinalReturn : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(FinalReturn, IsTakenWithoutWaiting) {
  testing_support::FakePump pump;
  auto t = std::make_unique<transport::Transport>();
  t->pump = &pump;
  t->SendASPI32Command = &AnswerInReturn;
  answer = GetParam();

  transport::PrepareCommand(*t);
  EXPECT_EQ(transport::ExecuteCommand(*t, 0), GetParam() == aspi::SS_COMP);
  EXPECT_EQ(pump.spins, 0u);
  EXPECT_EQ(pump.processed, 1u);
  EXPECT_FALSE(t->Stalled);
}

INSTANTIATE_TEST_SUITE_P(Statuses, FinalReturn,
                         ::testing::Values(aspi::SS_COMP, aspi::SS_ERR, aspi::SS_NO_DEVICE,
                                           aspi::SS_INVALID_HA, 0x100u));

TEST(ExecuteCommand, RefusalOfTheSimulatedManagerIsFinal) {
  Rig rig(DriveWith({}));
  ASSERT_TRUE(transport::LoadAspi(*rig.t));
  rig.t->DeviceTable[1] = 0x0105;  // nothing at adapter 1, target 5

  transport::PrepareCommand(*rig.t);
  EXPECT_FALSE(transport::ExecuteCommand(*rig.t, 1));
  EXPECT_EQ(rig.pump.spins, 0u);
  ASSERT_EQ(rig.manager.TraceEntries().size(), 1u);
  EXPECT_EQ(rig.manager.TraceEntries()[0].status, aspi::SS_NO_DEVICE);
}

class LostRequest : public ::testing::TestWithParam<Completion> {};

TEST_P(LostRequest, EndsAfterTenMinutesAbortsAndStopsTheRun) {
  Rig rig(DriveWith({}), GetParam());
  rig.manager.AddFault(aspi::sim::NeverComplete(aspi::sim::CommandKind::TestUnitReady, 1));
  ASSERT_TRUE(transport::LoadAspi(*rig.t));
  transport::Transport& t = *rig.t;
  const std::uint64_t started = rig.pump.now;

  transport::PrepareCommand(t);
  EXPECT_FALSE(transport::ExecuteCommand(t, 0));
  EXPECT_GE(rig.pump.now - started, transport::kCommandTimeLimitMs);
  EXPECT_LT(rig.pump.now - started, transport::kCommandTimeLimitMs + 10);
  EXPECT_TRUE(t.Stalled);
  EXPECT_EQ(rig.manager.HeldCount(), 0u);  // the abort reached the manager
  ASSERT_EQ(rig.manager.TraceEntries().size(), 1u);
  EXPECT_EQ(rig.manager.TraceEntries()[0].status, aspi::SS_ABORTED);

  // The next command is not sent.
  transport::PrepareCommand(t);
  EXPECT_FALSE(transport::ExecuteCommand(t, 0));
  EXPECT_EQ(rig.manager.TraceEntries().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, LostRequest,
                         ::testing::Values(Completion::BeforeReturn, Completion::Worker));

TEST(ExecuteCommand, IndexOutsideTheTableSendsNothing) {
  Rig rig(DriveWith({}));
  ASSERT_TRUE(transport::LoadAspi(*rig.t));

  transport::PrepareCommand(*rig.t);
  EXPECT_FALSE(transport::ExecuteCommand(*rig.t, transport::kMaxDevices));
  EXPECT_TRUE(rig.manager.TraceEntries().empty());
}

TEST(ExecuteCommand, WithoutAManagerSendsNothing) {
  testing_support::FakePump pump;
  auto t = std::make_unique<transport::Transport>();
  t->pump = &pump;
  transport::PrepareCommand(*t);
  EXPECT_FALSE(transport::ExecuteCommand(*t, 0));
  EXPECT_EQ(pump.processed, 1u);  // it ends as a failed command does
}

}  // namespace
