// Faults that the fault matrix found in the program, each kept as a named case of what the
// program does now. The matrix rows that found them stay in the matrix as well.
#include <gtest/gtest.h>

#include "aspi/sim/fault.h"
#include "tests/reliability/clean_runs.h"
#include "tests/reliability/run_checks.h"
#include "tests/reliability/run_guard.h"

namespace reliability {
namespace {

using aspi::sim::CommandKind;
using update::Message;

constexpr std::uint64_t kLostRequestMs = 10 * 60 * 1000;
constexpr std::uint64_t kLoopLimitMs = 60 * 1000;

// After a lost request the transport sends nothing more, and each further command used to
// return at once without the widget clock moving: the B, D, L stop loop, bounded by a minute
// on that clock, then never ended. A lost gate read leads straight into it.
TEST(Mends, ALostGateReadLeavesTheStopLoopAfterItsMinute) {
  RunGuard guard;
  guard.Arm("a lost gate read before a B, D, L pass");
  // Block 7 is read by the capability check, the region check and then the gate.
  const RunRecord run = RunScenario(CleanRunNamed("BDL_ImageMode2"),
                                    aspi::sim::NeverComplete(CommandKind::ReadVendorBlock, 3));
  guard.Disarm();

  EXPECT_TRUE(run.problems.empty()) << run.problems.front();
  EXPECT_EQ(run.messages, (std::vector<Message>{Message::kRightsPrompt, Message::kError911}));
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.back().kind, CommandKind::ReadVendorBlock);
  EXPECT_EQ(run.trace.back().status, aspi::SS_ABORTED);
  EXPECT_GE(run.endedAtMs, kLostRequestMs + kLoopLimitMs);
  EXPECT_EQ(run.revisions, std::vector<std::string>{"DU05"});
}

// The same for the unit-attention loop: a lost commit on the second drive, while the sense
// bytes still hold the unit attention of the first drive's reset.
TEST(Mends, ALostCommitAfterAnotherDrivesResetLeavesTheUnitAttentionLoop) {
  RunGuard guard;
  guard.Arm("a lost commit on the second of two drives");
  const RunRecord run = RunScenario(CleanRunNamed("TwoCandidates"),
                                    aspi::sim::NeverComplete(CommandKind::CommitFlash, 2));
  guard.Disarm();

  EXPECT_TRUE(run.problems.empty()) << run.problems.front();
  EXPECT_EQ(run.messages, (std::vector<Message>{Message::kRightsPrompt, Message::kFlashMayError}));
  EXPECT_EQ(run.trace.back().kind, CommandKind::CommitFlash);
  EXPECT_EQ(run.trace.back().status, aspi::SS_ABORTED);
  // The passes run from the last candidate to the first: the drive at 0:2 was updated.
  EXPECT_EQ(run.revisions, (std::vector<std::string>{"UU05", "1.02", "UU07"}));
}

}  // namespace
}  // namespace reliability
