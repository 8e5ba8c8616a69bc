/*
 * Tests StateStore, which saves a simulated drive's flash bytes, revision and bricked flag to
 * files in one directory and loads them into another drive. The two numbers given to Save and Load
 * appear in the file names: Save(1, 3, ...) writes ha1-t3.flash and ha1-t3.revision. Save and Load
 * return false and fill the error text with the file's path and the problem. The cases cover a
 * round trip of bytes a text-mode stream would alter, loading with nothing saved, malformed files,
 * FIFOs and directories in a file's place, a leftover temporary file, and directories that cannot
 * keep state.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "aspi/sim/drive.h"
#include "aspi/sim/state.h"
#include "tests/aspi/sim/temp_dir.h"

namespace {

using namespace aspi::sim;
using testing_support::TempDir;

// A 4096-byte flash keeps the files small; the bad-file cases' lengths (2048 and 4097 bytes) and
// their expected messages are measured against this size.
DriveConfig Small() {
  DriveConfig config;
  config.flashSize = 0x1000;
  return config;
}

// Binary mode puts the text in the file byte for byte; the temporary stream is flushed and closed
// at the end of the statement, before the caller reads the file.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(StateStore, KeepsFlashAndRevisionBetweenDrives) {
  TempDir dir;
  const StateStore store(dir.path());
  Drive first(Small());
  std::string error;
  // Saved twice: the second save replaces the first's files, on every system.
  ASSERT_TRUE(store.Save(1, 3, first, error)) << error;
  // These changes come after the first save, so the loaded drive can only match if the second
  // save's files took the place of the first's.
  first.state().flash[0x10] = 0x42;
  // Bytes that a text-mode file would rewrite (a line end) or stop at (1Ah).
  first.state().flash[0x20] = '\n';
  first.state().flash[0x21] = 0x1A;
  first.state().flash[0x22] = '\r';
  first.state().revision = "DU07";
  ASSERT_TRUE(store.Save(1, 3, first, error)) << error;
  EXPECT_TRUE(std::filesystem::exists(dir.File("ha1-t3.flash")));
  // The flash file is the raw flash and nothing more, exactly flashSize bytes long.
  EXPECT_EQ(std::filesystem::file_size(dir.File("ha1-t3.flash")), 0x1000u);

  Drive second(Small());
  ASSERT_TRUE(store.Load(1, 3, second, error)) << error;
  EXPECT_EQ(second.state().flash, first.state().flash);
  EXPECT_EQ(second.state().revision, "DU07");
  // No "bricked" line was written, so the loaded drive is not bricked.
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

// With no files for ha0-t0, Load still succeeds with an empty error, and the drive keeps the
// revision it was constructed with, DU05.
TEST(StateStore, NothingSavedLeavesTheDriveAsConfigured) {
  TempDir dir;
  Drive drive(Small());
  std::string error;
  EXPECT_TRUE(StateStore(dir.path()).Load(0, 0, drive, error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(drive.state().revision, "DU05");
}

// One malformed file: its name in the directory, its content, and the text expected after the
// file's path in the error.
struct BadState {
  const char* name;
  const char* file;
  std::string content;
  const char* problem;
};

class UnusableState : public ::testing::TestWithParam<BadState> {};

// Load fails and names the file. The drive keeps its constructed revision and erased first flash
// byte (DU05, 0xFF), so nothing from a bad file is applied.
TEST_P(UnusableState, IsReportedAndIgnored) {
  TempDir dir;
  WriteText(dir.File(GetParam().file), GetParam().content);
  Drive drive(Small());
  std::string error;
  EXPECT_FALSE(StateStore(dir.path()).Load(0, 0, drive, error));
  EXPECT_EQ(error, dir.File(GetParam().file) + GetParam().problem);
  EXPECT_EQ(drive.state().revision, "DU05");
  EXPECT_EQ(drive.state().flash[0], 0xFF);
}

// The last argument names each case by its name field in the test output. LongRevision has five
// characters; Garbage has a second line other than "bricked".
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

// Only regular files are read. A FIFO would hold the start of the program until something
// wrote to it; should the read wait anyway, the test writes to it to end the wait and fails.
struct OddFile {
  const char* name;
  const char* file;
  bool fifo;  // otherwise a directory
};

// Makes the test output show only the case name for the parameter, not its raw bytes.
void PrintTo(const OddFile& f, std::ostream* os) {
  *os << f.name;
}

class NotARegularFile : public ::testing::TestWithParam<OddFile> {};

TEST_P(NotARegularFile, IsReportedWithoutWaiting) {
  TempDir dir;
  const std::string path = dir.File(GetParam().file);
  ASSERT_EQ(GetParam().fifo ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700), 0);
  Drive drive(Small());
  std::string error;
  // The load runs on its own thread, so a load blocked opening the FIFO cannot hang the test; the
  // wait below bounds it at 10 seconds.
  auto load = std::async(std::launch::async,
                         [&] { return StateStore(dir.path()).Load(0, 0, drive, error); });
  if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the load waits on " << path;
    // Opening the write end without blocking releases a reader waiting in open; closing it at once
    // gives that reader end of file, so load.get() can return.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ::close(writer);
  }
  EXPECT_FALSE(load.get());
  EXPECT_EQ(error, path + ": not a regular file");
  EXPECT_EQ(drive.state().revision, "DU05");
}

INSTANTIATE_TEST_SUITE_P(Files, NotARegularFile,
                         ::testing::Values(OddFile{"FifoFlash", "ha0-t0.flash", true},
                                           OddFile{"FifoRevision", "ha0-t0.revision", true},
                                           OddFile{"DirectoryFlash", "ha0-t0.flash", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A temporary file that is already there is never written through: here a second name of
// another file, which must keep its content.
TEST(StateStore, ALeftoverTemporaryFileIsReplacedNotWrittenThrough) {
  TempDir dir;
  WriteText(dir.File("other"), "keep me");
  // The temporary name is made a hard link to "other", so anything written through the existing
  // name would change "other" as well.
  ASSERT_EQ(::link(dir.File("other").c_str(), dir.File("ha0-t0.flash.tmp").c_str()), 0);
  Drive drive(Small());
  drive.state().flash[0] = 0x42;
  std::string error;
  ASSERT_TRUE(StateStore(dir.path()).Save(0, 0, drive, error)) << error;

  std::ifstream other(dir.File("other"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "keep me");
  EXPECT_EQ(std::filesystem::file_size(dir.File("ha0-t0.flash")), 0x1000u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("ha0-t0.flash.tmp")));
}

// DirectoryProblem returns an empty text for a usable directory; otherwise the path followed by
// the system's error text or "not a directory".
TEST(StateStore, NamesADirectoryThatCannotKeepState) {
  TempDir dir;
  WriteText(dir.File("file"), "");
  EXPECT_EQ(StateStore(dir.path()).DirectoryProblem(), "");
  EXPECT_EQ(StateStore(dir.File("missing")).DirectoryProblem(),
            dir.File("missing") + ": No such file or directory");
  EXPECT_EQ(StateStore(dir.File("file")).DirectoryProblem(),
            dir.File("file") + ": not a directory");
}

TEST(StateStore, NamesADirectoryThatCannotBeWritten) {
  // The superuser passes permission checks, so the locked directory would be writable and the
  // expected message would not appear.
  if (::geteuid() == 0)
    GTEST_SKIP() << "the superuser writes to any directory";
  TempDir dir;
  const std::string locked = dir.File("locked");
  // Mode 0500 allows reading and searching but not writing; write permission is given back after
  // the check so the TempDir destructor can remove the directory.
  ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
  EXPECT_EQ(StateStore(locked).DirectoryProblem(),
            locked + ": cannot be written (Permission denied)");
  ::chmod(locked.c_str(), 0700);
}

}  // namespace
