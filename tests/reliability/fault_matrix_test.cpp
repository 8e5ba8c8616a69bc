// Every request of every clean update, failed in every way a drive or a manager can fail it.
// Each clean scenario runs once to record its requests; then, for each request index and each
// row of the fault table, the scenario runs again with that one request failed that way, and
// the run is held to what must hold whatever fails.
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aspi/sim/kind.h"
#include "tests/reliability/clean_runs.h"
#include "tests/reliability/run_checks.h"
#include "tests/reliability/run_guard.h"
#include "tests/support/family_rows.h"

namespace reliability {
namespace {

using aspi::sim::Fault;

struct FaultRow {
  const char* name;
  Fault (*make)(std::uint32_t n);
  // The fault changes only data-in requests: it starts at one of those.
  bool atDataInOnly = false;
};

template <std::uint8_t kKey, std::uint8_t kAsc, std::uint8_t kAscq>
Fault CheckCondition(std::uint32_t n) {
  return aspi::sim::FailWithSense(aspi::sim::CommandKind::Any, n, {kKey, kAsc, kAscq});
}

const std::vector<FaultRow> kFaultTable = {
    {"2/04/01", &CheckCondition<0x2, 0x04, 0x01>},
    {"2/3A/00", &CheckCondition<0x2, 0x3A, 0x00>},
    {"3/0C/00", &CheckCondition<0x3, 0x0C, 0x00>},
    {"4/44/00", &CheckCondition<0x4, 0x44, 0x00>},
    {"5/24/00", &CheckCondition<0x5, 0x24, 0x00>},
    {"6/29/00", &CheckCondition<0x6, 0x29, 0x00>},
    {"error without sense",
     [](std::uint32_t n) {
       return aspi::sim::FailWithStatus(aspi::sim::CommandKind::Any, n, aspi::SS_ERR);
     }},
    {"never completes",
     [](std::uint32_t n) { return aspi::sim::NeverComplete(aspi::sim::CommandKind::Any, n); }},
    // Good status with only the first eight bytes, from this data-in on: every later read of
    // every drive is cut short as well, so that what a short read left behind is read again.
    {"good with 8 bytes from here on",
     [](std::uint32_t n) {
       Fault f = aspi::sim::GoodWithBytes(aspi::sim::CommandKind::Any, n, 8);
       f.andLater = true;
       return f;
     },
     true},
};

// Which faults each request index gets. A long run of the same command to the same drive
// (the chunks of an upload) meets the program in the same state at every step between its
// first two and its last two requests: those four and the middle one get the whole fault
// table, every other request of the run one row of it, in turn. Every request outside such
// runs gets the whole table. A row that changes only data-in requests starts only at one.
struct Cell {
  std::uint32_t n;  // the request's occurrence, from 1
  bool wholeTable;
  bool dataIn;
};

std::vector<Cell> CellsOf(const std::vector<aspi::sim::TraceEntry>& trace) {
  constexpr std::size_t kLongRun = 6;
  std::vector<Cell> cells;
  std::size_t begin = 0;
  while (begin < trace.size()) {
    std::size_t end = begin + 1;
    while (end < trace.size() && trace[end].kind == trace[begin].kind &&
           trace[end].adapter == trace[begin].adapter && trace[end].target == trace[begin].target) {
      ++end;
    }
    const std::size_t length = end - begin;
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t at = i - begin;
      const bool whole = length < kLongRun || at < 2 || at + 2 >= length || at == length / 2;
      cells.push_back({static_cast<std::uint32_t>(i + 1), whole,
                       trace[i].direction == aspi::sim::Direction::In});
    }
    begin = end;
  }
  return cells;
}

// The rows a cell gets: those that can start at its request, all of them or one in turn.
std::vector<std::size_t> RowsFor(const Cell& cell) {
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < kFaultTable.size(); ++r) {
    if (cell.dataIn || !kFaultTable[r].atDataInOnly)
      rows.push_back(r);
  }
  if (!cell.wholeTable)
    rows = {rows[cell.n % rows.size()]};
  return rows;
}

// Every run builds its bus afresh: megabytes of flash and buffer for each drive. Kept in the
// heap instead of being mapped and unmapped for each run, they cost a fill rather than
// thousands of page faults.
void KeepLargeBlocksInTheHeap() {
#if defined(__GLIBC__)
  constexpr int kLarge = 256 << 20;
  mallopt(M_MMAP_THRESHOLD, kLarge);
  mallopt(M_TRIM_THRESHOLD, kLarge);
#endif
}

// One test per clean scenario, so that a run of the tests on several cores shares the matrix
// out among them.
class FaultMatrix : public testing::TestWithParam<std::string_view> {};

TEST_P(FaultMatrix, EveryRequestOfTheUpdateFailedEveryWay) {
  KeepLargeBlocksInTheHeap();
  const CleanRun& clean = CleanRunNamed(GetParam());
  RunGuard guard;
  std::size_t runs = 0;
  guard.Arm(std::string(clean.name) + ", clean");
  const RunRecord reference = RunScenario(clean, std::nullopt);
  ++runs;
  ASSERT_TRUE(reference.problems.empty())
      << clean.name << ", clean run: " << reference.problems.front();
  ASSERT_TRUE(reference.completed) << clean.name << ": the clean run did not complete";

  std::size_t failedRows = 0;
  for (const Cell& cell : CellsOf(reference.trace)) {
    for (const std::size_t r : RowsFor(cell)) {
      const FaultRow& row = kFaultTable[r];
      const std::uint32_t n = cell.n;
      const std::string what = std::string(clean.name) + ", request " + std::to_string(n) + " (" +
                               aspi::sim::KindName(reference.trace[n - 1].kind) + "), " + row.name;
      guard.Arm(what);
      const RunRecord record = RunScenario(clean, row.make(n));
      ++runs;
      if (!record.problems.empty() && ++failedRows <= 5) {
        std::string all;
        for (const std::string& p : record.problems)
          all += "\n  - " + p;
        ADD_FAILURE() << what << ":" << all;
      }
    }
  }
  EXPECT_EQ(failedRows, 0u) << clean.name << ": rows that failed (the first five are shown)";
  guard.Disarm();
  std::printf("fault matrix: %zu runs over the clean scenario %s and %zu faults\n", runs,
              clean.name, kFaultTable.size());
}

std::vector<std::string_view> CleanRunNames() {
  std::vector<std::string_view> names;
  for (const CleanRun& clean : CleanRuns())
    names.emplace_back(clean.name);
  return names;
}

// The matrix goes over the clean runs, which are listed by hand for their drives and letters:
// a row added to the family table without a clean run of its own is named here. A 2 MiB family
// needs one in each image mode.
TEST(CleanRuns, EveryFamilyRowHasOne) {
  const auto missing = testing_support::FamilyRowsWithoutCase([](std::string_view letters,
                                                                 bool signedImage) {
    return std::any_of(CleanRuns().begin(), CleanRuns().end(), [&](const CleanRun& run) {
      return run.signedImage == signedImage && letters.find(run.letter) != std::string_view::npos;
    });
  });
  EXPECT_EQ(missing, std::vector<std::string>{}) << "families without a clean run";
}

INSTANTIATE_TEST_SUITE_P(EveryCleanScenario, FaultMatrix, testing::ValuesIn(CleanRunNames()),
                         [](const testing::TestParamInfo<std::string_view>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace reliability
