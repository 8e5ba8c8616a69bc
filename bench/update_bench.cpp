// A complete update of one drive of each model family group, start-up to exit, on the
// headless widget set and the simulator with zero command latency: the host time per run.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/update/scenario.h"

namespace {

void CompleteUpdate(benchmark::State& state, char letter, bool signedImage) {
  const std::string tag = std::string(1, letter) + "U07";
  const std::string old = std::string(1, letter) + "U05";
  for (auto _ : state) {
    scenario::Scenario s(tools::TestImageOptions{.tag = tag, .isSigned = signedImage});
    s.ws.SetRecordCalls(false);
    s.Drive(0, 0, scenario::VykDrive(letter, old.c_str()))
        .Answer(ui::ModalResult::kYes)
        .ClickUpdateAt()
        .Answer(ui::ModalResult::kOk);
    if (s.Run() != 0 || s.DriveAt(0, 0).state().revision != tag) {
      state.SkipWithError("the update did not complete");
      break;
    }
  }
}

BENCHMARK_CAPTURE(CompleteUpdate, MF, 'M', true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompleteUpdate, WC, 'W', true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompleteUpdate, UAGRJ, 'U', true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompleteUpdate, H, 'H', true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompleteUpdate, ENSV, 'N', true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompleteUpdate, BDL_Signed, 'D', true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompleteUpdate, BDL_Unsigned, 'D', false)->Unit(benchmark::kMillisecond);

}  // namespace
