// A complete update of one drive of each model family group, start-up to exit, on the
// headless widget set and the simulator with zero command latency. The image and the bus are
// built outside the timed region. Each iteration also replays the requests the program sent,
// at the simulated times it sent them, straight into a fresh simulated manager of the same
// bus: the counters give the process CPU time of both and their ratio, the program's own cost
// over the bare cost of its commands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "aspi/abi.h"
#include "aspi/sim/clock.h"
#include "tests/update/scenario.h"
#include "update/model_families.h"

namespace {

// One request as the program sent it: the record's bytes, its data, and the simulated time.
struct SentRequest {
  std::array<std::uint8_t, sizeof(aspi::SRB_ExecSCSICmd)> record{};
  std::vector<std::uint8_t> data;
  std::uint64_t atMs = 0;
};

// The entry points the program gets have no context: the recording lives here.
aspi::sim::EntryPoints real;
std::vector<SentRequest>* recording = nullptr;
const ui::headless::HeadlessWidgetSet* recordingClock = nullptr;

std::size_t RecordSize(std::uint8_t command) {
  switch (command) {
    case aspi::SC_HA_INQUIRY:
      return sizeof(aspi::SRB_HAInquiry);
    case aspi::SC_GET_DEV_TYPE:
      return sizeof(aspi::SRB_GDEVBlock);
    case aspi::SC_EXEC_SCSI_CMD:
      return sizeof(aspi::SRB_ExecSCSICmd);
    case aspi::SC_ABORT_SRB:
      return sizeof(aspi::SRB_Abort);
    default:
      return 1;
  }
}

std::uint32_t RecordingSend(void* request) {
  SentRequest sent;
  const auto command = *static_cast<const std::uint8_t*>(request);
  std::memcpy(sent.record.data(), request, RecordSize(command));
  if (command == aspi::SC_EXEC_SCSI_CMD) {
    const auto* exec = static_cast<const aspi::SRB_ExecSCSICmd*>(request);
    if (exec->SRB_BufPointer != nullptr)
      sent.data.assign(exec->SRB_BufPointer, exec->SRB_BufPointer + exec->SRB_BufLen);
  }
  sent.atMs = recordingClock->Now();
  recording->push_back(std::move(sent));
  return real.sendCommand(request);
}

std::uint32_t PassSupportInfo() {
  return real.getSupportInfo();
}

// The replay's clock: set to each request's time before it goes out, moved on by the drive.
class ReplayClock final : public aspi::sim::Clock {
 public:
  std::uint64_t NowMs() override { return now_; }
  void Advance(std::uint64_t ms) override { now_ += ms; }
  void Set(std::uint64_t ms) { now_ = std::max(now_, ms); }

 private:
  std::uint64_t now_ = 0;
};

double CpuMs(std::clock_t from, std::clock_t to) {
  return 1000.0 * static_cast<double>(to - from) / CLOCKS_PER_SEC;
}

void CompleteUpdate(benchmark::State& state, char letter, bool signedImage) {
  const std::string tag = std::string(1, letter) + "U07";
  const std::string old = std::string(1, letter) + "U05";
  const scenario::DriveConfig drive = scenario::VykDrive(letter, old.c_str());
  double programMs = 0;
  double replayMs = 0;
  std::vector<SentRequest> sent;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<scenario::Scenario>(
        tools::TestImageOptions{.tag = tag, .isSigned = signedImage});
    s->ws.SetRecordCalls(false);
    s->Drive(0, 0, drive)
        .Answer(ui::ModalResult::kYes)
        .ClickUpdateAt()
        .Answer(ui::ModalResult::kOk);
    sent.clear();
    sent.reserve(1 << 14);
    recording = &sent;
    recordingClock = &s->ws;
    s->WrapEntryPoints([](const aspi::sim::EntryPoints& entries) {
      real = entries;
      return aspi::sim::EntryPoints{&PassSupportInfo, &RecordingSend};
    });
    state.ResumeTiming();

    const std::clock_t programStart = std::clock();
    const int exitCode = s->Run();
    const std::clock_t programEnd = std::clock();

    state.PauseTiming();
    if (exitCode != 0 || s->DriveAt(0, 0).state().revision != tag) {
      state.SkipWithError("the update did not complete");
      break;
    }
    // Recording costs the program run a copy per request; that is left in its time, which
    // makes the ratio err on the program's side.
    programMs += CpuMs(programStart, programEnd);
    aspi::sim::Bus bus;
    bus.AddAdapter();
    bus.Attach(0, 0, std::make_unique<aspi::sim::Drive>(drive));
    aspi::sim::Manager manager(std::move(bus), aspi::sim::Completion::BeforeReturn);
    ReplayClock clock;
    manager.SetClock(&clock);
    aspi::sim::InProcessLibrary library(manager);
    for (SentRequest& r : sent) {
      if (r.record[0] == aspi::SC_EXEC_SCSI_CMD) {
        auto* exec = reinterpret_cast<aspi::SRB_ExecSCSICmd*>(r.record.data());
        exec->SRB_BufPointer = r.data.empty() ? nullptr : r.data.data();
      }
    }
    const std::clock_t replayStart = std::clock();
    for (SentRequest& r : sent) {
      clock.Set(r.atMs);
      library.entryPoints().sendCommand(r.record.data());
    }
    replayMs += CpuMs(replayStart, std::clock());
    // The same requests at the same times must leave the drive as the program left it.
    if (manager.bus().As<aspi::sim::Drive>(0, 0).state().revision != tag) {
      state.SkipWithError("the replay did not update the drive");
      break;
    }
    s.reset();
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["program_cpu_ms"] = programMs / n;
  state.counters["replay_cpu_ms"] = replayMs / n;
  state.counters["ratio"] = replayMs > 0 ? programMs / replayMs : 0;
  state.counters["requests"] = static_cast<double>(sent.size());
}

// One benchmark per row of the family table, named by its letters and run with its first
// letter; a 2 MiB family in both image modes. A new row is timed with no change here.
const bool kEveryFamilyRegistered = [] {
  for (const update::ModelFamily& row : update::ModelFamilies()) {
    for (const bool signedImage : {true, false}) {
      if (!signedImage && !row.sizedByImage)
        continue;
      std::string name = "CompleteUpdate/" + std::string(row.letters);
      if (row.sizedByImage)
        name += signedImage ? "_Signed" : "_Unsigned";
      benchmark::RegisterBenchmark(name.c_str(), &CompleteUpdate, row.letters.front(), signedImage)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
