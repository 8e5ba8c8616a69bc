/*
 * Checks that StateStore saves a simulated drive's flash, revision and bricked flag to files named
 * by adapter and target, and that Load gives them back to a new Drive. A file of the wrong size or
 * shape makes Load fail with the file's path and the problem, and leaves the drive as configured.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aspi/sim/drive.h"
#include "aspi/sim/state.h"
#include "tests/aspi/temp_dir.h"

namespace {

using namespace aspi::sim;
using testing_support::TempDir;

// A 4096-byte flash sets the file size and the numbers that the error messages below quote.
DriveConfig Small() {
  DriveConfig config;
  config.flashSize = 0x1000;
  return config;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(StateStore, KeepsFlashAndRevisionBetweenDrives) {
  TempDir dir;
  const StateStore store(dir.path());
  Drive first(Small());
  first.state().flash[0x10] = 0x42;
  first.state().revision = "DU07";
  std::string error;
  ASSERT_TRUE(store.Save(1, 3, first, error)) << error;
  // Adapter 1 and target 3 name the file, which holds the whole 0x1000-byte flash.
  EXPECT_TRUE(std::filesystem::exists(dir.File("ha1-t3.flash")));
  EXPECT_EQ(std::filesystem::file_size(dir.File("ha1-t3.flash")), 0x1000u);

  Drive second(Small());
  ASSERT_TRUE(store.Load(1, 3, second, error)) << error;
  EXPECT_EQ(second.state().flash, first.state().flash);
  EXPECT_EQ(second.state().revision, "DU07");
  EXPECT_FALSE(second.state().bricked);
  // Nothing is left beside the two files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(StateStore, BrickedDriveStaysBricked) {
  TempDir dir;
  const StateStore store(dir.path());
  Drive first(Small());
  first.state().bricked = true;
  std::string error;
  ASSERT_TRUE(store.Save(0, 0, first, error)) << error;
  Drive second(Small());
  ASSERT_TRUE(store.Load(0, 0, second, error)) << error;
  EXPECT_TRUE(second.state().bricked);
}

TEST(StateStore, NothingSavedLeavesTheDriveAsConfigured) {
  TempDir dir;
  Drive drive(Small());
  std::string error;
  // Having no files at all is not an error: Load succeeds and the drive keeps its configured
  // revision, DU05.
  EXPECT_TRUE(StateStore(dir.path()).Load(0, 0, drive, error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(drive.state().revision, "DU05");
}

struct BadState {
  const char* name;
  const char* file;
  std::string content;
  const char* problem;
};

class UnusableState : public ::testing::TestWithParam<BadState> {};

TEST_P(UnusableState, IsReportedAndIgnored) {
  TempDir dir;
  WriteText(dir.File(GetParam().file), GetParam().content);
  Drive drive(Small());
  std::string error;
  EXPECT_FALSE(StateStore(dir.path()).Load(0, 0, drive, error));
  // For ShortFlash this is the path followed by ": holds 2048 bytes, the flash 4096".
  EXPECT_EQ(error, dir.File(GetParam().file) + GetParam().problem);
  EXPECT_EQ(drive.state().revision, "DU05");
  // 0xFF shows that the flash kept its configured content rather than taking the file's 'x' bytes.
  EXPECT_EQ(drive.state().flash[0], 0xFF);
}

// The flash rows hold 2048 and 4097 bytes against 4096. The revision rows hold five characters, or
// a second line other than 'bricked'.
INSTANTIATE_TEST_SUITE_P(
    Files, UnusableState,
    ::testing::Values(
        BadState{"ShortFlash", "ha0-t0.flash", std::string(0x800, 'x'),
                 ": holds 2048 bytes, the flash 4096"},
        BadState{"LongFlash", "ha0-t0.flash", std::string(0x1001, 'x'), ": longer than 4096 bytes"},
        BadState{"LongRevision", "ha0-t0.revision", "DU070\n",
                 ": expected a 4-character revision and optionally a line 'bricked'"},
        BadState{"Garbage", "ha0-t0.revision", "DU07\nhello\n",
                 ": expected a 4-character revision and optionally a line 'bricked'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
