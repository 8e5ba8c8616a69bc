// The hold on a programming command's answer: it says that it holds, waits for the case's
// release, and lets go by itself at its limit so that a case that never releases cannot keep
// the drive from ending.
#include "tools/drive/answer_hold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/aspi/sim/temp_dir.h"

namespace {

using namespace std::chrono_literals;

TEST(AnswerHoldTest, SaysItHoldsAndWaitsForTheRelease) {
  testing_support::TempDir dir;
  bool heldBeforeRelease = false;
  // The case's side: it releases only once the hold says it holds; until then HoldAnswer must
  // not have returned.
  std::thread releaser([&] {
    while (!std::filesystem::exists(dir.File("held"))) {
      std::this_thread::sleep_for(5ms);
    }
    heldBeforeRelease = true;
    std::ofstream(dir.File("release")).put('\n');
  });
  drive_server::HoldAnswer(dir.path(), std::chrono::minutes(5));
  releaser.join();
  EXPECT_TRUE(heldBeforeRelease);
}

TEST(AnswerHoldTest, LetsGoAtItsLimitWithoutARelease) {
  testing_support::TempDir dir;
  drive_server::HoldAnswer(dir.path(), 50ms);
  EXPECT_TRUE(std::filesystem::exists(dir.File("held")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("release")));
}

}  // namespace
