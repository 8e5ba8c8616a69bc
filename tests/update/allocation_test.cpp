// The upload loop allocates nothing: every chunk reuses the one request and the one buffer.
// Every allocation function is counted (counted_allocation.h), from the return of the first
// chunk's command to the submission of the last one, with the simulator's own work left out,
// in every family group and both image modes of the 2 MiB families.
#include <gtest/gtest.h>

#include <string>

#include "tests/update/chunk_window.h"
#include "tests/update/scenario.h"

namespace scenario {
namespace {

struct AllocationCase {
  const char* name;
  char letter;
  bool signedImage;
  std::uint32_t chunks;
};

void PrintTo(const AllocationCase& c, std::ostream* os) {
  *os << c.name;
}

class AllocationTest : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(AllocationTest, TheUploadLoopAllocatesNothing) {
  const AllocationCase& c = GetParam();
  const std::string tag = std::string(1, c.letter) + "U07";
  Scenario s(tools::TestImageOptions{.tag = tag, .isSigned = c.signedImage});
  s.Drive(0, 0, VykDrive(c.letter, (std::string(1, c.letter) + "U05").c_str()));
  s.Answer(ModalResult::kYes).ClickUpdateAt().Answer(ModalResult::kOk);
  s.ws.SetRecordCalls(false);
  s.WrapEntryPoints(
      [&c](const aspi::sim::EntryPoints& entries) { return chunk_window::Arm(entries, c.chunks); });

  EXPECT_EQ(s.Run(), 0);
  counted_allocation::counting = false;
  EXPECT_EQ(chunk_window::chunksSeen, c.chunks);
  EXPECT_EQ(counted_allocation::calls.load(), 0u);
  EXPECT_EQ(s.DriveAt(0, 0).state().revision, tag);
}

INSTANTIATE_TEST_SUITE_P(
    EveryLoop, AllocationTest,
    ::testing::Values(AllocationCase{"MF", 'M', true, 1024}, AllocationCase{"WC", 'W', true, 512},
                      AllocationCase{"UAGRJ", 'J', true, 16}, AllocationCase{"H", 'H', true, 32},
                      AllocationCase{"E", 'E', true, 3}, AllocationCase{"NSV", 'V', true, 5},
                      AllocationCase{"BDL_Signed", 'B', true, 25},
                      AllocationCase{"BDL_Unsigned", 'L', false, 25}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scenario
