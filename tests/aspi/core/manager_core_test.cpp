// The manager core on a fake bus and a fake executor: what it refuses and how it says so,
// that the results are in place before the status, that the executor sees the request as it
// was checked, abort, a full queue, and stopping with requests still queued. What a real bus
// answers is tested with each manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "aspi/abi.h"
#include "aspi/core/manager_core.h"

namespace {

using aspi::SRB_ExecSCSICmd;
using aspi::core::Completion;
using aspi::core::ManagerCore;
using aspi::core::Refusal;

constexpr std::uint32_t kMaxTransfer = 0x012345;
// Byte 0 of the command block of a request that the executor keeps until it is aborted.
constexpr std::uint8_t kKeep = 0xFE;
// A status left from the request's previous use.
constexpr std::uint8_t kStale = 0x55;

// Two adapters: adapter 0 reports 4 target ids and has a CD drive at target 1; adapter 1
// fails its inquiry and is empty.
class FakeBus final : public aspi::core::BusView {
 public:
  std::uint8_t ManagerStatus() const override { return aspi::SS_COMP; }
  std::size_t AdapterCount() const override { return 2; }
  aspi::core::AdapterInfo Adapter(std::uint8_t adapter) const override {
    return {
        .answers = adapter == 0, .identifier = aspi::core::Text("FAKE BUS", ' '), .targetCount = 4};
  }
  std::optional<std::uint8_t> DeviceType(std::uint8_t adapter, std::uint8_t target) const override {
    if (adapter == 0 && target == 1) {
      return aspi::DTYPE_CDROM;
    }
    return std::nullopt;
  }
};

std::uint8_t StatusOf(SRB_ExecSCSICmd& request) {
  return std::atomic_ref<std::uint8_t>(request.SRB_Status).load(std::memory_order_acquire);
}

// Byte of the command block that tells the test's requests apart: the executor sees the
// core's copies, not the test's records.
constexpr std::size_t kTagByte = 1;

// Ends every request with a check condition and fixed results. While its gate is closed, a
// request waits in Perform: it is the one running, and the ones after it stay queued.
class FakeExecutor final : public aspi::core::Executor {
 public:
  struct Ending {
    std::uint8_t tag;
    std::uint8_t status;
    std::uint8_t statusThen;  // SRB_Status when the executor was told
    friend bool operator==(const Ending&, const Ending&) = default;
  };

  std::uint8_t Perform(SRB_ExecSCSICmd& request) override {
    std::unique_lock lock(mutex_);
    performed_.push_back(request.CDBByte[kTagByte]);
    threads_.push_back(std::this_thread::get_id());
    seen_.push_back(request);
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    if (request.CDBByte[0] == kKeep) {
      kept_.push_back(&request);
      return aspi::core::kHeld;
    }
    request.SRB_HaStat = 0x11;
    request.SRB_TargStat = 0x02;
    request.SenseArea[2] = 0x06;
    if ((request.SRB_Flags & aspi::SRB_DIR_IN) != 0 && request.SRB_BufLen != 0) {
      request.SRB_BufPointer[0] = 0xA5;
    }
    if (watched_ != nullptr) {
      statusWhenDone_ = StatusOf(*watched_);
    }
    return aspi::SS_ERR;
  }
  bool Withdraw(SRB_ExecSCSICmd& request) override {
    std::lock_guard lock(mutex_);
    return std::erase(kept_, &request) != 0;
  }
  void Ended(const SRB_ExecSCSICmd& request, std::uint8_t status) override {
    std::lock_guard lock(mutex_);
    endings_.push_back({request.CDBByte[kTagByte], status, request.SRB_Status});
  }

  // The host's record whose status Perform reads once it has written the results.
  void Watch(SRB_ExecSCSICmd& host) { watched_ = &host; }

  void Close() { SetOpen(false); }
  void Open() { SetOpen(true); }
  void WaitUntilPerformed(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return performed_.size() >= count; });
  }
  std::vector<std::uint8_t> performed() {
    std::lock_guard lock(mutex_);
    return performed_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  std::vector<SRB_ExecSCSICmd> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<Ending> endings() {
    std::lock_guard lock(mutex_);
    return endings_;
  }
  std::uint8_t statusWhenDone() {
    std::lock_guard lock(mutex_);
    return statusWhenDone_;
  }

 private:
  void SetOpen(bool open) {
    {
      std::lock_guard lock(mutex_);
      open_ = open;
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  std::vector<std::uint8_t> performed_;   // tags
  std::vector<std::thread::id> threads_;  // where each was performed
  std::vector<SRB_ExecSCSICmd> seen_;     // the records as Perform got them
  std::vector<SRB_ExecSCSICmd*> kept_;
  std::vector<Ending> endings_;
  SRB_ExecSCSICmd* watched_ = nullptr;
  std::uint8_t statusWhenDone_ = 0xFF;
};

// An INQUIRY to the CD drive at adapter 0, target 1, with a tag of its own.
struct Request {
  SRB_ExecSCSICmd srb{};
  std::array<std::uint8_t, 64> buffer{};

  explicit Request(std::uint8_t opcode = 0x12) {
    static std::uint8_t nextTag = 0;
    srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    srb.SRB_Target = 1;
    srb.SRB_Flags = aspi::SRB_DIR_IN;
    srb.SRB_BufLen = 36;
    srb.SRB_BufPointer = buffer.data();
    srb.SRB_SenseLen = aspi::kSenseBytes;
    srb.SRB_CDBLen = 12;
    srb.CDBByte[0] = opcode;
    srb.CDBByte[kTagByte] = ++nextTag;
    srb.SRB_Status = kStale;
  }
  std::uint8_t tag() const { return srb.CDBByte[kTagByte]; }
};

// Byte 0 of the command block of the requests that always run on the worker.
constexpr std::uint8_t kLong = 0xF3;

aspi::core::Settings SettingsFor(Completion completion, Refusal refusal = Refusal::Written) {
  return {.managerId = aspi::core::Text("FAKE ASPI", ' '),
          .maxTransfer = kMaxTransfer,
          .completion = completion,
          .refusal = refusal,
          .stayOnWorker = [](std::span<const std::uint8_t> cdb) { return cdb[0] == kLong; }};
}

// Waits for the request to end; SS_PENDING when it does not within seconds.
std::uint8_t WaitFor(SRB_ExecSCSICmd& request) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (StatusOf(request) == aspi::SS_PENDING && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  return StatusOf(request);
}

std::uint32_t AbortOf(ManagerCore& core, SRB_ExecSCSICmd* request) {
  aspi::SRB_Abort abort{};
  abort.SRB_Cmd = aspi::SC_ABORT_SRB;
  abort.SRB_ToAbort = request;
  const std::uint32_t returned = core.Send(&abort);
  EXPECT_EQ(abort.SRB_Status, returned);
  return returned;
}

TEST(ManagerCore, AnswersTheAdapterInquiryFromTheBusAndItsSettings) {
  FakeBus bus;
  FakeExecutor executor;
  ManagerCore core(bus, executor, SettingsFor(Completion::BeforeReturn));
  EXPECT_EQ(core.SupportInfo(), aspi::SupportInfo(2, aspi::SS_COMP));

  aspi::SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = aspi::SC_HA_INQUIRY;
  ASSERT_EQ(core.Send(&inquiry), aspi::SS_COMP);
  EXPECT_EQ(inquiry.SRB_Status, aspi::SS_COMP);
  EXPECT_EQ(inquiry.HA_Count, 2);
  EXPECT_EQ(inquiry.HA_SCSI_ID, 7);
  EXPECT_EQ(std::string(inquiry.HA_ManagerId, inquiry.HA_ManagerId + 16), "FAKE ASPI       ");
  EXPECT_EQ(std::string(inquiry.HA_Identifier, inquiry.HA_Identifier + 16), "FAKE BUS        ");
  const std::array<std::uint8_t, 5> unique{4, 0x45, 0x23, 0x01, 0x00};  // bytes 3..7
  EXPECT_TRUE(std::equal(unique.begin(), unique.end(), inquiry.HA_Unique + 3));

  inquiry.SRB_HaId = 1;
  EXPECT_EQ(core.Send(&inquiry), aspi::SS_ERR);
  inquiry.SRB_HaId = 2;
  EXPECT_EQ(core.Send(&inquiry), aspi::SS_INVALID_HA);

  std::uint8_t unknown[16] = {0x7F};
  EXPECT_EQ(core.Send(unknown), aspi::SS_INVALID_CMD);
  EXPECT_EQ(core.Send(nullptr), aspi::SS_INVALID_CMD);
}

class Refusals : public ::testing::TestWithParam<Refusal> {};

// The first rule a request breaks answers, whether or not it breaks later ones too.
TEST_P(Refusals, AnswerInTheReturnValueAndAsTheManagerChose) {
  struct RefusalCase {
    const char* name;
    void (*spoil)(SRB_ExecSCSICmd&);
    std::uint8_t status;
  };
  const RefusalCase cases[] = {
      {"unknown adapter", [](auto& r) { r.SRB_HaId = 2; }, aspi::SS_INVALID_HA},
      {"unknown adapter, posting",
       [](auto& r) {
         r.SRB_HaId = 2;
         r.SRB_Flags |= aspi::SRB_POSTING;
       },
       aspi::SS_INVALID_HA},
      {"empty target", [](auto& r) { r.SRB_Target = 0; }, aspi::SS_NO_DEVICE},
      {"adapter that fails its inquiry", [](auto& r) { r.SRB_HaId = 1; }, aspi::SS_NO_DEVICE},
      {"lun 1", [](auto& r) { r.SRB_Lun = 1; }, aspi::SS_NO_DEVICE},
      {"empty target, no command block",
       [](auto& r) {
         r.SRB_Target = 3;
         r.SRB_CDBLen = 0;
       },
       aspi::SS_NO_DEVICE},
      {"both directions", [](auto& r) { r.SRB_Flags = aspi::SRB_DIR_IN | aspi::SRB_DIR_OUT; },
       aspi::SS_INVALID_CMD},
      {"posting", [](auto& r) { r.SRB_Flags |= aspi::SRB_POSTING; }, aspi::SS_INVALID_CMD},
      {"event notification", [](auto& r) { r.SRB_Flags |= aspi::SRB_EVENT_NOTIFY; },
       aspi::SS_INVALID_CMD},
      {"no command block", [](auto& r) { r.SRB_CDBLen = 0; }, aspi::SS_INVALID_CMD},
      {"command block of 17", [](auto& r) { r.SRB_CDBLen = 17; }, aspi::SS_INVALID_CMD},
      {"data without a buffer", [](auto& r) { r.SRB_BufPointer = nullptr; }, aspi::SS_INVALID_CMD},
      {"more than the largest transfer", [](auto& r) { r.SRB_BufLen = kMaxTransfer + 1; },
       aspi::SS_INVALID_CMD},
  };
  FakeBus bus;
  FakeExecutor executor;
  ManagerCore core(bus, executor, SettingsFor(Completion::BeforeReturn, GetParam()));
  const bool written = GetParam() == Refusal::Written;
  for (const RefusalCase& c : cases) {
    Request r;
    c.spoil(r.srb);
    EXPECT_EQ(core.Send(&r.srb), c.status) << c.name;
    EXPECT_EQ(r.srb.SRB_Status, written ? c.status : kStale) << c.name;
    const auto endings = executor.endings();
    ASSERT_FALSE(endings.empty()) << c.name;
    EXPECT_EQ(endings.back(), (FakeExecutor::Ending{r.tag(), c.status, kStale})) << c.name;
  }
  EXPECT_EQ(executor.endings().size(), std::size(cases));
  EXPECT_TRUE(executor.performed().empty());

  // At the edges of the rules: the largest transfer, and no data without a buffer.
  const std::array<void (*)(SRB_ExecSCSICmd&), 2> accepted = {
      [](SRB_ExecSCSICmd& r) { r.SRB_BufLen = kMaxTransfer; },
      [](SRB_ExecSCSICmd& r) {
        r.SRB_Flags = 0;
        r.SRB_BufLen = 0;
        r.SRB_BufPointer = nullptr;
      },
  };
  for (const auto& accept : accepted) {
    Request r;
    accept(r.srb);
    EXPECT_EQ(core.Send(&r.srb), aspi::SS_PENDING);
  }
  EXPECT_EQ(executor.performed().size(), accepted.size());
}

INSTANTIATE_TEST_SUITE_P(Policies, Refusals,
                         ::testing::Values(Refusal::Returned, Refusal::Written));

class Completes : public ::testing::TestWithParam<Completion> {};

// A request that held an earlier status is pending from the moment it is accepted, and its
// status changes only once the executor has written everything else.
TEST_P(Completes, WithTheStatusWrittenAfterTheResults) {
  FakeBus bus;
  FakeExecutor executor;
  ManagerCore core(bus, executor, SettingsFor(GetParam()));
  const bool worker = GetParam() == Completion::Worker;
  Request r;
  r.srb.SRB_Status = aspi::SS_COMP;
  executor.Watch(r.srb);
  if (worker) {
    executor.Close();
  }
  ASSERT_EQ(core.Send(&r.srb), aspi::SS_PENDING);
  if (worker) {
    executor.WaitUntilPerformed(1);
    EXPECT_EQ(StatusOf(r.srb), aspi::SS_PENDING);
    executor.Open();
  }
  ASSERT_EQ(WaitFor(r.srb), aspi::SS_ERR);
  EXPECT_EQ(executor.statusWhenDone(), aspi::SS_PENDING);
  EXPECT_EQ(r.srb.SRB_HaStat, 0x11);
  EXPECT_EQ(r.srb.SRB_TargStat, 0x02);
  EXPECT_EQ(r.srb.SenseArea[2], 0x06);
  EXPECT_EQ(r.buffer[0], 0xA5);
  EXPECT_TRUE(executor.endings().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, Completes,
                         ::testing::Values(Completion::Worker, Completion::BeforeReturn,
                                           Completion::CallerWhenIdle));

// Idle, the caller's thread performs the request and the call returns with its final status;
// a command named to stay on the worker goes there even so.
TEST(ManagerCore, WhenIdleTheCallersThreadCompletesAllButTheLongCommands) {
  FakeBus bus;
  FakeExecutor executor;
  ManagerCore core(bus, executor, SettingsFor(Completion::CallerWhenIdle));
  Request first, second, programming(kLong);
  ASSERT_EQ(core.Send(&first.srb), aspi::SS_PENDING);
  EXPECT_EQ(StatusOf(first.srb), aspi::SS_ERR);
  ASSERT_EQ(core.Send(&second.srb), aspi::SS_PENDING);
  EXPECT_EQ(StatusOf(second.srb), aspi::SS_ERR);
  ASSERT_EQ(core.Send(&programming.srb), aspi::SS_PENDING);
  EXPECT_EQ(WaitFor(programming.srb), aspi::SS_ERR);
  const auto threads = executor.threads();
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_EQ(threads[0], std::this_thread::get_id());
  EXPECT_EQ(threads[1], std::this_thread::get_id());
  EXPECT_NE(threads[2], std::this_thread::get_id());
}

// While one request runs, on the worker or on another caller's thread, the next ones queue
// behind it and run in order on the worker; the one on a caller's thread cannot be aborted,
// like one the worker runs.
TEST(ManagerCore, WhenBusyRequestsQueueInOrder) {
  for (const std::uint8_t opcode : {kLong, std::uint8_t{0x12}}) {
    SCOPED_TRACE(opcode);
    FakeBus bus;
    FakeExecutor executor;
    ManagerCore core(bus, executor, SettingsFor(Completion::CallerWhenIdle));
    executor.Close();
    Request running(opcode), queued, later;
    std::thread caller([&] { EXPECT_EQ(core.Send(&running.srb), aspi::SS_PENDING); });
    const std::thread::id callerId = caller.get_id();
    executor.WaitUntilPerformed(1);
    ASSERT_EQ(core.Send(&queued.srb), aspi::SS_PENDING);
    ASSERT_EQ(core.Send(&later.srb), aspi::SS_PENDING);
    EXPECT_EQ(AbortOf(core, &running.srb), aspi::SS_ABORT_FAIL);
    EXPECT_EQ(StatusOf(queued.srb), aspi::SS_PENDING);
    // Time for the worker, woken by the queued requests, to find the running one and wait
    // again: then only the end of the running one can wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    executor.Open();
    caller.join();
    EXPECT_EQ(WaitFor(running.srb), aspi::SS_ERR);
    EXPECT_EQ(WaitFor(queued.srb), aspi::SS_ERR);
    EXPECT_EQ(WaitFor(later.srb), aspi::SS_ERR);
    EXPECT_EQ(executor.performed(),
              (std::vector<std::uint8_t>{running.tag(), queued.tag(), later.tag()}));
    const auto threads = executor.threads();
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads[0] == callerId, opcode != kLong);
    EXPECT_NE(threads[1], std::this_thread::get_id());
    EXPECT_NE(threads[1], callerId);
    EXPECT_TRUE(executor.endings().empty());
  }
}

// Hosts on several threads sending at once, each a batch without waiting between its
// requests: every request runs once and ends, and each host's requests run in the order it
// sent them, whether its thread or the worker carried them out. A request that a borrowed
// worker leaves behind, or a wake-up lost between a caller's end and the worker's look,
// shows as a request still pending.
TEST(ManagerCore, HostsSendingAtOnceEachRunOnceInTheirOrder) {
  constexpr std::size_t kHosts = 3;
  constexpr std::size_t kBatches = 10;
  constexpr std::size_t kBatch = 8;  // every host's batch fits the queue together
  FakeBus bus;
  FakeExecutor executor;
  ManagerCore core(bus, executor, SettingsFor(Completion::CallerWhenIdle));
  std::vector<std::vector<Request>> requests(kHosts);
  std::uint8_t tag = 0;
  for (std::size_t h = 0; h < kHosts; ++h) {
    requests[h].reserve(kBatches * kBatch);
    for (std::size_t i = 0; i < kBatches * kBatch; ++i) {
      Request& r = requests[h].emplace_back(i % 4 == 3 ? kLong : std::uint8_t{0x12});
      r.srb.CDBByte[kTagByte] = ++tag;
    }
  }
  std::vector<std::thread> hosts;
  for (std::size_t h = 0; h < kHosts; ++h) {
    hosts.emplace_back([&, h] {
      for (std::size_t b = 0; b < kBatches; ++b) {
        const std::span<Request> batch(requests[h].data() + b * kBatch, kBatch);
        for (Request& r : batch) {
          EXPECT_EQ(core.Send(&r.srb), aspi::SS_PENDING);
        }
        for (Request& r : batch) {
          EXPECT_EQ(WaitFor(r.srb), aspi::SS_ERR) << "tag " << int(r.tag());
        }
      }
    });
  }
  for (std::thread& host : hosts) {
    host.join();
  }
  const std::vector<std::uint8_t> performed = executor.performed();
  ASSERT_EQ(performed.size(), kHosts * kBatches * kBatch);
  for (const std::vector<Request>& own : requests) {
    std::vector<std::uint8_t> order;
    std::copy_if(performed.begin(), performed.end(), std::back_inserter(order),
                 [&](std::uint8_t t) { return t >= own.front().tag() && t <= own.back().tag(); });
    std::vector<std::uint8_t> sent;
    for (const Request& r : own) {
      sent.push_back(r.tag());
    }
    EXPECT_EQ(order, sent);
  }
}

// Whatever the host writes into its record while the request waits, the executor gets the
// request that passed the checks, and the results go to the buffer and the record it named.
TEST(ManagerCore, CarriesOutTheRequestAsItWasChecked) {
  FakeBus bus;
  FakeExecutor executor;
  ManagerCore core(bus, executor, SettingsFor(Completion::Worker));
  executor.Close();
  Request running, changed;
  ASSERT_EQ(core.Send(&running.srb), aspi::SS_PENDING);
  executor.WaitUntilPerformed(1);
  ASSERT_EQ(core.Send(&changed.srb), aspi::SS_PENDING);
  const SRB_ExecSCSICmd checked = changed.srb;

  std::array<std::uint8_t, 64> elsewhere{};
  aspi::SRB_ExecSCSICmd& r = changed.srb;
  r.SRB_HaId = 1;
  r.SRB_Target = 3;
  r.SRB_Lun = 1;
  r.SRB_Flags = aspi::SRB_DIR_IN | aspi::SRB_DIR_OUT | aspi::SRB_POSTING;
  r.SRB_BufLen = kMaxTransfer + 1;
  r.SRB_BufPointer = elsewhere.data();
  r.SRB_SenseLen = 0xFF;
  r.SRB_CDBLen = 40;
  r.CDBByte[0] = 0x99;
  executor.Open();

  ASSERT_EQ(WaitFor(changed.srb), aspi::SS_ERR);
  const std::vector<SRB_ExecSCSICmd> seen = executor.seen();
  ASSERT_EQ(seen.size(), 2u);
  const SRB_ExecSCSICmd& got = seen[1];
  EXPECT_EQ(got.SRB_HaId, checked.SRB_HaId);
  EXPECT_EQ(got.SRB_Target, checked.SRB_Target);
  EXPECT_EQ(got.SRB_Lun, checked.SRB_Lun);
  EXPECT_EQ(got.SRB_Flags, checked.SRB_Flags);
  // The record is byte-packed: its wider fields are compared by value, never bound to a
  // reference at their unaligned place.
  EXPECT_EQ(std::uint32_t{got.SRB_BufLen}, std::uint32_t{checked.SRB_BufLen});
  EXPECT_EQ(static_cast<const void*>(got.SRB_BufPointer),
            static_cast<const void*>(changed.buffer.data()));
  EXPECT_EQ(got.SRB_SenseLen, checked.SRB_SenseLen);
  EXPECT_EQ(got.SRB_CDBLen, checked.SRB_CDBLen);
  EXPECT_TRUE(std::equal(std::begin(got.CDBByte), std::end(got.CDBByte), checked.CDBByte));
  EXPECT_EQ(changed.buffer[0], 0xA5);
  EXPECT_EQ(elsewhere[0], 0x00);
  EXPECT_EQ(changed.srb.SRB_HaStat, 0x11);
  EXPECT_EQ(changed.srb.SenseArea[2], 0x06);
}

// Every request the executor keeps holds one of the core's slots: once all are taken, the
// next request is refused rather than lost, and an abort frees a slot again.
TEST(ManagerCore, RefusesARequestWhenEverySlotIsTaken) {
  FakeBus bus;
  FakeExecutor executor;
  ManagerCore core(bus, executor, SettingsFor(Completion::BeforeReturn));
  std::vector<Request> kept;
  kept.reserve(aspi::core::AcceptedRequests::kCapacity);
  for (std::size_t i = 0; i < aspi::core::AcceptedRequests::kCapacity; ++i) {
    kept.emplace_back(kKeep);
    ASSERT_EQ(core.Send(&kept.back().srb), aspi::SS_PENDING) << i;
  }
  Request extra;
  EXPECT_EQ(core.Send(&extra.srb), aspi::SS_ERR);
  EXPECT_EQ(StatusOf(extra.srb), aspi::SS_ERR);

  EXPECT_EQ(AbortOf(core, &kept.front().srb), aspi::SS_COMP);
  EXPECT_EQ(core.Send(&extra.srb), aspi::SS_PENDING);
  EXPECT_EQ(StatusOf(extra.srb), aspi::SS_ERR);
  EXPECT_EQ(executor.performed().size(), aspi::core::AcceptedRequests::kCapacity + 1);
}

TEST(ManagerCore, AbortTakesBackAQueuedRequestButNotTheRunningOne) {
  FakeBus bus;
  FakeExecutor executor;
  ManagerCore core(bus, executor, SettingsFor(Completion::Worker));
  executor.Close();
  Request running, queued, later, unknown;
  ASSERT_EQ(core.Send(&running.srb), aspi::SS_PENDING);
  executor.WaitUntilPerformed(1);
  ASSERT_EQ(core.Send(&queued.srb), aspi::SS_PENDING);
  ASSERT_EQ(core.Send(&later.srb), aspi::SS_PENDING);

  EXPECT_EQ(AbortOf(core, &queued.srb), aspi::SS_COMP);
  EXPECT_EQ(StatusOf(queued.srb), aspi::SS_ABORTED);
  EXPECT_EQ(
      executor.endings(),
      (std::vector<FakeExecutor::Ending>{{queued.tag(), aspi::SS_ABORTED, aspi::SS_PENDING}}));
  EXPECT_EQ(AbortOf(core, &queued.srb), aspi::SS_ABORT_FAIL);
  EXPECT_EQ(AbortOf(core, &running.srb), aspi::SS_ABORT_FAIL);
  EXPECT_EQ(AbortOf(core, &unknown.srb), aspi::SS_ABORT_FAIL);
  EXPECT_EQ(AbortOf(core, nullptr), aspi::SS_ABORT_FAIL);

  executor.Open();
  EXPECT_EQ(WaitFor(running.srb), aspi::SS_ERR);
  EXPECT_EQ(WaitFor(later.srb), aspi::SS_ERR);
  EXPECT_EQ(executor.performed(), (std::vector<std::uint8_t>{running.tag(), later.tag()}));
  EXPECT_EQ(StatusOf(unknown.srb), kStale);
}

TEST(ManagerCore, AKeptRequestEndsWhenAborted) {
  FakeBus bus;
  FakeExecutor executor;
  ManagerCore core(bus, executor, SettingsFor(Completion::BeforeReturn));
  Request kept(kKeep);
  ASSERT_EQ(core.Send(&kept.srb), aspi::SS_PENDING);
  EXPECT_EQ(StatusOf(kept.srb), aspi::SS_PENDING);

  EXPECT_EQ(AbortOf(core, &kept.srb), aspi::SS_COMP);
  EXPECT_EQ(StatusOf(kept.srb), aspi::SS_ABORTED);
  EXPECT_EQ(executor.endings(),
            (std::vector<FakeExecutor::Ending>{{kept.tag(), aspi::SS_ABORTED, aspi::SS_PENDING}}));
  EXPECT_EQ(AbortOf(core, &kept.srb), aspi::SS_ABORT_FAIL);
}

TEST(ManagerCore, AFullQueueRefusesTheNextRequest) {
  FakeBus bus;
  FakeExecutor executor;
  ManagerCore core(bus, executor, SettingsFor(Completion::Worker));
  executor.Close();
  std::vector<Request> requests(aspi::core::Worker::kCapacity + 2);
  ASSERT_EQ(core.Send(&requests[0].srb), aspi::SS_PENDING);
  executor.WaitUntilPerformed(1);
  for (std::size_t i = 1; i <= aspi::core::Worker::kCapacity; ++i) {
    ASSERT_EQ(core.Send(&requests[i].srb), aspi::SS_PENDING) << i;
  }
  Request& extra = requests.back();
  EXPECT_EQ(core.Send(&extra.srb), aspi::SS_ERR);
  EXPECT_EQ(StatusOf(extra.srb), aspi::SS_ERR);

  executor.Open();
  for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
    EXPECT_EQ(WaitFor(requests[i].srb), aspi::SS_ERR) << i;
  }
  EXPECT_EQ(executor.performed().size(), aspi::core::Worker::kCapacity + 1);
}

// The running request ends with its own result; the queued ones never run.
TEST(ManagerCore, StoppingEndsQueuedRequestsAsAborted) {
  FakeBus bus;
  FakeExecutor executor;
  ManagerCore core(bus, executor, SettingsFor(Completion::Worker));
  executor.Close();
  Request running, first, second;
  ASSERT_EQ(core.Send(&running.srb), aspi::SS_PENDING);
  executor.WaitUntilPerformed(1);
  ASSERT_EQ(core.Send(&first.srb), aspi::SS_PENDING);
  ASSERT_EQ(core.Send(&second.srb), aspi::SS_PENDING);

  std::thread stopper([&] { core.Stop(); });
  // The stop is under way once a new request is refused; one taken before that goes back.
  Request probe;
  while (core.Send(&probe.srb) == aspi::SS_PENDING) {
    ASSERT_EQ(AbortOf(core, &probe.srb), aspi::SS_COMP);
  }
  EXPECT_EQ(StatusOf(probe.srb), aspi::SS_ERR);
  executor.Open();
  stopper.join();

  EXPECT_EQ(StatusOf(running.srb), aspi::SS_ERR);
  EXPECT_EQ(StatusOf(first.srb), aspi::SS_ABORTED);
  EXPECT_EQ(StatusOf(second.srb), aspi::SS_ABORTED);
  EXPECT_EQ(executor.performed(), std::vector<std::uint8_t>{running.tag()});
  const auto endings = executor.endings();
  ASSERT_GE(endings.size(), 3u);
  EXPECT_EQ(endings[endings.size() - 2],
            (FakeExecutor::Ending{first.tag(), aspi::SS_ABORTED, aspi::SS_PENDING}));
  EXPECT_EQ(endings.back(),
            (FakeExecutor::Ending{second.tag(), aspi::SS_ABORTED, aspi::SS_PENDING}));
}

}  // namespace
