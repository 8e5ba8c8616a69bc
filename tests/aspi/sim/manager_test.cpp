/*
 * Exercises the simulated ASPI manager through its Send entry point on small in-memory buses:
 * adapter and device discovery, refusal of malformed execute requests, the per-request trace,
 * fixed-format sense on a check condition, fault rules that fire by command kind and occurrence,
 * the in-process library slots, and the CRC-32 helper. Every Manager here runs with
 * Completion::BeforeReturn, so an execute request's SRB_Status is final once Send returns, even
 * when Send itself answers SS_PENDING. Requests are built through Request, whose 0xEE-filled
 * buffer shows which bytes a command wrote. Results are checked both in the SRB and in
 * TraceEntries, which lists requests in the order they were sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aspi/sim/crc32.h"
#include "aspi/sim/drive.h"
#include "aspi/sim/inprocess.h"
#include "aspi/sim/kind.h"
#include "aspi/sim/manager.h"
#include "aspi/sim/scripted_device.h"

namespace {

using namespace aspi::sim;

// Manual clock: NowMs reads now and Advance adds to it, so a test sees exactly the milliseconds
// the manager charged. Starting at 1000 keeps the trace's time field distinguishable from zero.
class StepClock final : public Clock {
 public:
  std::uint64_t NowMs() override { return now; }
  void Advance(std::uint64_t ms) override { now += ms; }
  std::uint64_t now = 1000;
};

// A device that counts its resets; a TEST UNIT READY with byte 5 = 1 resets it.
class ResettingDevice final : public Device {
 public:
  std::uint8_t Type() const override { return aspi::DTYPE_CDROM; }
  // Answers every command with good status. Only a TEST UNIT READY whose byte 5 is 1 counts as a
  // reset, which the sinceReset fault test below depends on.
  Outcome Execute(const Exchange& e) override {
    if (e.cdb(0) == kOpTestUnitReady && e.cdb(5) == 1) {
      ++resets_;
    }
    return Exchange::Ok();
  }
  std::uint64_t LatencyMs(const Exchange&) const override { return 0; }
  // The faults test relies on this count rising by one for each reset CDB.
  std::uint32_t Resets() const override { return resets_; }

 private:
  std::uint32_t resets_ = 0;
};

// Adapter 0 holds a DASD at target 0 and adapter 1 a CD-ROM at target 3. The scan and refusal
// cases name these exact positions, and adapter 1's HA_Unique[3] is expected to echo the 4 passed
// here.
Bus TwoAdapters() {
  Bus bus;
  bus.AddAdapter(0);
  bus.AddAdapter(4);
  bus.Attach(0, 0, std::make_unique<ScriptedDevice>(aspi::DTYPE_DASD));
  bus.Attach(1, 3, std::make_unique<ScriptedDevice>(aspi::DTYPE_CDROM));
  return bus;
}

// One execute request with a 256-byte buffer filled with 0xEE, so any byte still 0xEE afterwards
// was not written. SRB_BufPointer points into this object's own vector, so the Request must stay
// alive while the manager uses it.
struct Request {
  aspi::SRB_ExecSCSICmd srb{};
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(256, 0xEE);

  Request(std::uint8_t adapter, std::uint8_t target, std::vector<std::uint8_t> cdb,
          std::uint8_t flags = 0, std::uint32_t length = 0) {
    srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = adapter;
    srb.SRB_Target = target;
    srb.SRB_Flags = flags;
    srb.SRB_BufLen = length;
    srb.SRB_BufPointer = buffer.data();
    srb.SRB_SenseLen = 18;
    // The CDB length is always 12. Bytes not given in cdb stay zero from srb{}, which is why
    // traced CDBs end in 00s.
    srb.SRB_CDBLen = 12;
    std::copy(cdb.begin(), cdb.end(), srb.CDBByte);
  }
};

// The ASCII digits 1 to 9 must give CBF43926h, the well-known CRC-32 check value.
TEST(Crc32, MatchesTheCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(Crc32({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), 0xCBF43926u);
}

TEST(Manager, AnswersAdapterInquiryAndDeviceScanWithinTheCall) {
  Manager manager(TwoAdapters(), Completion::BeforeReturn);
  // Compared against aspi::SupportInfo built from two adapters and SS_COMP, so both the count and
  // the status must match.
  EXPECT_EQ(manager.SupportInfo(), aspi::SupportInfo(2, aspi::SS_COMP));

  aspi::SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = aspi::SC_HA_INQUIRY;
  inquiry.SRB_HaId = 1;
  EXPECT_EQ(manager.Send(&inquiry), aspi::SS_COMP);
  EXPECT_EQ(inquiry.HA_Count, 2);
  EXPECT_EQ(inquiry.HA_Unique[3], 4);
  // HaId 2 is one past the last adapter, so the inquiry is refused with SS_INVALID_HA.
  inquiry.SRB_HaId = 2;
  EXPECT_EQ(manager.Send(&inquiry), aspi::SS_INVALID_HA);

  struct ScanCase {
    std::uint8_t adapter, target, lun;
    std::uint32_t status;
    std::uint8_t type;
  };
  // Covers both devices, a missing LUN on a present target, an empty target, a target far out of
  // range and a missing adapter. On every failure SRB_DeviceType must stay 0 from scan{}.
  for (const ScanCase& c :
       {ScanCase{0, 0, 0, aspi::SS_COMP, aspi::DTYPE_DASD},
        ScanCase{1, 3, 0, aspi::SS_COMP, aspi::DTYPE_CDROM},
        ScanCase{1, 3, 1, aspi::SS_NO_DEVICE, 0}, ScanCase{1, 2, 0, aspi::SS_NO_DEVICE, 0},
        ScanCase{1, 200, 0, aspi::SS_NO_DEVICE, 0}, ScanCase{2, 0, 0, aspi::SS_INVALID_HA, 0}}) {
    aspi::SRB_GDEVBlock scan{};
    scan.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
    scan.SRB_HaId = c.adapter;
    scan.SRB_Target = c.target;
    scan.SRB_Lun = c.lun;
    EXPECT_EQ(manager.Send(&scan), c.status) << int(c.adapter) << ":" << int(c.target);
    EXPECT_EQ(scan.SRB_DeviceType, c.type);
  }
}

TEST(Manager, RefusesMalformedRequestsInTheReturnValue) {
  Manager manager(TwoAdapters(), Completion::BeforeReturn);
  struct RefusalCase {
    const char* name;
    void (*spoil)(aspi::SRB_ExecSCSICmd&);
    std::uint32_t status;
  };
  // Each case spoils one field of an otherwise valid INQUIRY to 1:3. The refusal must come back
  // from Send alone, SRB_Status must keep the SS_PENDING it started with, and the buffer must stay
  // 0xEE, showing nothing reached the device.
  const RefusalCase cases[] = {
      {"posting", [](aspi::SRB_ExecSCSICmd& r) { r.SRB_Flags |= aspi::SRB_POSTING; },
       aspi::SS_INVALID_CMD},
      {"both directions",
       [](aspi::SRB_ExecSCSICmd& r) { r.SRB_Flags = aspi::SRB_DIR_IN | aspi::SRB_DIR_OUT; },
       aspi::SS_INVALID_CMD},
      {"long cdb", [](aspi::SRB_ExecSCSICmd& r) { r.SRB_CDBLen = 17; }, aspi::SS_INVALID_CMD},
      {"no buffer", [](aspi::SRB_ExecSCSICmd& r) { r.SRB_BufPointer = nullptr; },
       aspi::SS_INVALID_CMD},
      {"no device", [](aspi::SRB_ExecSCSICmd& r) { r.SRB_Target = 4; }, aspi::SS_NO_DEVICE},
      {"no adapter", [](aspi::SRB_ExecSCSICmd& r) { r.SRB_HaId = 9; }, aspi::SS_INVALID_HA},
  };
  for (const RefusalCase& c : cases) {
    Request r(1, 3, {kOpInquiry, 0, 0, 0, 36}, aspi::SRB_DIR_IN, 36);
    c.spoil(r.srb);
    EXPECT_EQ(manager.Send(&r.srb), c.status) << c.name;
    EXPECT_EQ(r.srb.SRB_Status, aspi::SS_PENDING) << c.name;
    EXPECT_EQ(r.buffer[0], 0xEE) << c.name;
  }
}

TEST(Manager, TracesEveryRequestAndMovesTheClock) {
  Bus bus = TwoAdapters();
  // 7 ms latency on the CD-ROM. The clock must advance by exactly this during the write.
  bus.As<ScriptedDevice>(1, 3).latencyMs = 7;
  Manager manager(std::move(bus), Completion::BeforeReturn);
  StepClock clock;
  manager.SetClock(&clock);

  // Vendor write of 4 bytes to 1:3, which the trace classifies as WriteBufferChunk.
  Request write(1, 3, {0xF3, 0x0F, 0x82, 0, 0, 1, 0x08, 0, 0, 4}, aspi::SRB_DIR_OUT, 4);
  std::memcpy(write.buffer.data(), "1234", 4);
  // Send answers SS_PENDING for an accepted execute request even though BeforeReturn has already
  // finished it, so SRB_Status already holds SS_COMP.
  ASSERT_EQ(manager.Send(&write.srb), aspi::SS_PENDING);
  EXPECT_EQ(write.srb.SRB_Status, aspi::SS_COMP);
  EXPECT_EQ(clock.now, 1007u);

  const std::vector<TraceEntry> trace = manager.TraceEntries();
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].kind, CommandKind::WriteBufferChunk);
  // Tab-separated fields: start time 1000 (taken before the 7 ms advance), adapter:target, the CDB
  // padded to 12 bytes, direction, length, status 01, '-' for no sense, an eight-digit hex value
  // filled for this data-out, and the kind name.
  EXPECT_EQ(
      FormatTraceLine(trace[0]),
      "1000\t1:3\tF3 0F 82 00 00 01 08 00 00 04 00 00\tout\t4\t01\t-\t9BE3E0A3\twrite-buffer");
}

TEST(Manager, CheckConditionWritesFixedFormatSense) {
  Bus bus;
  bus.AddAdapter();
  bus.Attach(0, 0,
             std::make_unique<ScriptedDevice>(aspi::DTYPE_CDROM, Responder{[](const Exchange&) {
                                                return Exchange::Error(sense::kPowerOnReset);
                                              }}));
  Manager manager(std::move(bus), Completion::BeforeReturn);

  Request r(0, 0, {kOpTestUnitReady});
  // Only 14 sense bytes are asked for and the area is prefilled with CCh, so byte 14 shows the
  // copy stops at SRB_SenseLen.
  r.srb.SRB_SenseLen = 14;
  std::memset(r.srb.SenseArea, 0xCC, sizeof r.srb.SenseArea);
  manager.Send(&r.srb);
  EXPECT_EQ(r.srb.SRB_Status, aspi::SS_ERR);
  EXPECT_EQ(r.srb.SRB_TargStat, scsi::kCheckCondition);
  // Fixed-format sense: response code 70h, sense key 06h in byte 2, and ASC 29h and ASCQ 00h in
  // bytes 12 and 13.
  EXPECT_EQ(r.srb.SenseArea[0], 0x70);
  EXPECT_EQ(r.srb.SenseArea[2], 0x06);
  EXPECT_EQ(r.srb.SenseArea[12], 0x29);
  EXPECT_EQ(r.srb.SenseArea[13], 0x00);
  EXPECT_EQ(r.srb.SenseArea[14], 0xCC);  // no more than the host asked for
  // No clock was set here, so the time field is 0. Status 04 is SS_ERR, and the sense column shows
  // key/ASC/ASCQ.
  EXPECT_EQ(
      FormatTraceLine(manager.TraceEntries()[0]),
      "0\t0:0\t00 00 00 00 00 00 00 00 00 00 00 00\tnone\t0\t04\t6/29/00\t-\ttest-unit-ready");
}

TEST(Faults, FireByKindOccurrenceAndReset) {
  Bus bus;
  bus.AddAdapter();
  bus.Attach(0, 0, std::make_unique<ResettingDevice>());
  Manager manager(std::move(bus), Completion::BeforeReturn);
  // INQUIRY fails with sense on its second occurrence only. Occurrence 0 for START STOP UNIT
  // matches every such command. The sinceReset ReadDriveInfo rule fires on the first such command
  // after each reset and never before the first reset, as the steps show.
  manager.AddFault(FailWithSense(CommandKind::Inquiry, 2, sense::kInvalidFieldInCdb));
  manager.AddFault(FailWithStatus(CommandKind::StartStopUnit, 0, aspi::SS_ABORTED));
  Fault afterReset = FailWithSense(CommandKind::ReadDriveInfo, 1, sense::kPowerOnReset);
  afterReset.sinceReset = true;
  manager.AddFault(afterReset);

  const std::vector<std::uint8_t> inquiry{kOpInquiry}, stop{kOpStartStopUnit},
      info{0xF3, 0x0E, 0x02}, reset{0, 0, 0, 0, 0, 1};
  struct Step {
    const std::vector<std::uint8_t>* cdb;
    std::uint8_t status;
    bool injected;
  };
  // Only the second INQUIRY fails, both STOP commands fail, and drive info passes before any
  // reset, then fails on the first command after each reset and passes on the second.
  const Step steps[] = {
      {&inquiry, aspi::SS_COMP, false}, {&inquiry, aspi::SS_ERR, true},
      {&inquiry, aspi::SS_COMP, false}, {&stop, aspi::SS_ABORTED, true},
      {&stop, aspi::SS_ABORTED, true},  {&info, aspi::SS_COMP, false},
      {&reset, aspi::SS_COMP, false},   {&info, aspi::SS_ERR, true},
      {&info, aspi::SS_COMP, false},    {&reset, aspi::SS_COMP, false},
      {&info, aspi::SS_ERR, true},
  };
  for (const Step& step : steps) {
    Request r(0, 0, *step.cdb);
    manager.Send(&r.srb);
    EXPECT_EQ(r.srb.SRB_Status, step.status);
  }
  const std::vector<TraceEntry> trace = manager.TraceEntries();
  ASSERT_EQ(trace.size(), std::size(steps));
  for (std::size_t i = 0; i < trace.size(); ++i) {
    EXPECT_EQ(trace[i].injected, steps[i].injected) << i;
    // Only failures that carry sense set hasSense. The SS_ABORTED steps are injected yet have no
    // sense.
    EXPECT_EQ(trace[i].hasSense, steps[i].status == aspi::SS_ERR) << i;
  }
}

// A drive that ends a data-in with good status after its first bytes, from one command on:
// still a success, flagged as a short data-in; an INQUIRY that asks more than the drive's
// whole answer is flagged so as well.
TEST(Faults, GoodWithBytesMovesOnlyTheFirstBytesOfADataIn) {
  Manager manager(TwoAdapters(), Completion::BeforeReturn);
  // From the third command of any kind onward, every data-in is cut to 5 bytes; andLater keeps the
  // rule firing after its first match.
  Fault shortRead = GoodWithBytes(CommandKind::Any, 3, 5);
  shortRead.andLater = true;
  manager.AddFault(shortRead);

  const std::vector<std::uint8_t> inquiry{kOpInquiry, 0, 0, 0, 36};
  struct Step {
    std::vector<std::uint8_t> cdb;
    std::uint8_t flags;
    std::uint32_t length;
    std::size_t moved;  // bytes of the buffer the command wrote
    bool injected;
    std::uint8_t haStat;
  };
  // The first INQUIRY asks for 96 bytes while the drive has 36, so even without a fault haStat is
  // 12h with 36 bytes moved. The third command is the first cut to 5 bytes. TEST UNIT READY has no
  // data, so it is not injected, and the fifth command is cut again.
  const Step steps[] = {
      {{kOpInquiry, 0, 0, 0, 96}, aspi::SRB_DIR_IN, 96, 36, false, 0x12},  // the whole answer
      {inquiry, aspi::SRB_DIR_IN, 36, 36, false, 0x00},
      {inquiry, aspi::SRB_DIR_IN, 36, 5, true, 0x12},
      {{kOpTestUnitReady}, 0, 0, 0, false, 0x00},  // nothing to cut short
      {inquiry, aspi::SRB_DIR_IN, 36, 5, true, 0x12},
  };
  for (const Step& step : steps) {
    Request r(1, 3, step.cdb, step.flags, step.length);
    manager.Send(&r.srb);
    EXPECT_EQ(r.srb.SRB_Status, aspi::SS_COMP);
    EXPECT_EQ(r.srb.SRB_HaStat, step.haStat);
    // moved is measured as the position of the first 0xEE, so this check relies on the reply bytes
    // containing no 0xEE.
    const auto untouched =
        std::find_if(r.buffer.begin(), r.buffer.end(), [](std::uint8_t b) { return b == 0xEE; });
    EXPECT_EQ(static_cast<std::size_t>(untouched - r.buffer.begin()), step.moved);
    EXPECT_TRUE(std::all_of(untouched, r.buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
  }
  const std::vector<TraceEntry> trace = manager.TraceEntries();
  ASSERT_EQ(trace.size(), std::size(steps));
  for (std::size_t i = 0; i < trace.size(); ++i)
    EXPECT_EQ(trace[i].injected, steps[i].injected) << i;
}

// A drive that takes only the first bytes of a data-out, with good status: the buffer holds
// only those, and the host is not told. Data-in commands are not cut by such a rule.
TEST(Faults, TakesBytesKeepsOnlyTheFirstBytesOfADataOut) {
  Bus bus;
  bus.AddAdapter(8);
  bus.Attach(0, 0, std::make_unique<Drive>(DriveConfig{}));
  Manager manager(std::move(bus), Completion::BeforeReturn);
  // Only the first command of any kind is limited, to 100 of its bytes.
  manager.AddFault(TakesBytes(CommandKind::Any, 1, 100));
  const Drive& drive = manager.bus().As<Drive>(0, 0);

  // Writes 128 bytes of 5Ah into the drive buffer at 1000h, where the checks below look.
  Request write(0, 0, {0xF3, 0x0F, 0x82, 0, 0, 0, 0x10, 0, 0, 0x80}, aspi::SRB_DIR_OUT, 128);
  std::fill(write.buffer.begin(), write.buffer.end(), 0x5A);
  manager.Send(&write.srb);
  EXPECT_EQ(write.srb.SRB_Status, aspi::SS_COMP);
  const auto written = drive.state().written.begin() + 0x1000;
  // Exactly 100 of the 128 positions are marked written: byte 99 holds the data and byte 100 keeps
  // 0, while the host still sees SS_COMP.
  EXPECT_EQ(std::count(written, written + 128, true), 100);
  EXPECT_EQ(drive.state().buffer[0x1000 + 99], 0x5A);
  EXPECT_EQ(drive.state().buffer[0x1000 + 100], 0x00);

  Request read(0, 0, {0xF3, 0x0F, 0x81, 0, 0, 0, 0x10, 0, 0, 0x80}, aspi::SRB_DIR_IN, 128);
  // This rule matches the read, the first ReadBufferChunk, but a TakesBytes rule does not cut a
  // data-in. All 128 bytes therefore arrive, and the trace does not mark the read injected.
  manager.AddFault(TakesBytes(CommandKind::ReadBufferChunk, 1, 10));
  manager.Send(&read.srb);
  EXPECT_EQ(std::count(read.buffer.begin(), read.buffer.begin() + 128, 0xEE), 0);
  const std::vector<TraceEntry> trace = manager.TraceEntries();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_TRUE(trace[0].injected);
  EXPECT_FALSE(trace[1].injected);
}

TEST(Manager, AbortOfAnUnknownRequestFails) {
  Manager manager(TwoAdapters(), Completion::BeforeReturn);
  Request r(1, 3, {kOpTestUnitReady});
  aspi::SRB_Abort abort{};
  abort.SRB_Cmd = aspi::SC_ABORT_SRB;
  abort.SRB_ToAbort = &r.srb;
  // The target SRB was never sent, so the manager has nothing to abort and answers SS_ABORT_FAIL.
  EXPECT_EQ(manager.Send(&abort), aspi::SS_ABORT_FAIL);
}

TEST(InProcessLibrary, EachManagerGetsItsOwnEntryPoints) {
  Bus one;
  one.AddAdapter();
  Manager first(std::move(one), Completion::BeforeReturn);
  Manager second(TwoAdapters(), Completion::BeforeReturn);
  InProcessLibrary a(first);
  InProcessLibrary b(second);
  // Each library instance gets its own function pointers and reports its own manager: the low byte
  // of getSupportInfo is the adapter count, 1 and 2.
  EXPECT_NE(a.entryPoints().getSupportInfo, b.entryPoints().getSupportInfo);
  EXPECT_EQ(a.entryPoints().getSupportInfo() & 0xFF, 1u);
  EXPECT_EQ(b.entryPoints().getSupportInfo() & 0xFF, 2u);
}

TEST(InProcessLibrary, SlotsRunOutAndComeBack) {
  Manager manager(TwoAdapters(), Completion::BeforeReturn);
  std::vector<std::unique_ptr<InProcessLibrary>> taken;
  // Fills every slot. The next construction throws std::runtime_error, and destroying one library
  // frees its slot for a new one.
  for (std::size_t i = 0; i < kInProcessSlots; ++i) {
    taken.push_back(std::make_unique<InProcessLibrary>(manager));
  }
  EXPECT_THROW(InProcessLibrary extra(manager), std::runtime_error);
  taken.pop_back();
  EXPECT_NO_THROW(InProcessLibrary again(manager));
}

}  // namespace
