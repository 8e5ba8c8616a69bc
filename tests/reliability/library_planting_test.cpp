// The manager library is taken from beside the program, never from the directory it was
// started in: whoever starts the program can put a library of the same name there. The
// program is copied with the simulated manager into a directory of its own and started from
// another directory that holds a planted library.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/aspi/sim/temp_dir.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMark = "planted-library-was-loaded";
constexpr const char* kLibraryName = "libwnaspi32.so";

struct Started {
  int exitCode = -1;
  std::string output;
};

// Starts the program at `program` in `directory`, with the current directory also on the
// library search path, and waits for it.
Started StartIn(const fs::path& program, const fs::path& directory, const fs::path& trace) {
  const fs::path output = directory / "program-output";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0)
      ::_exit(126);
    ::setenv("LD_LIBRARY_PATH", ".", 1);
    ::setenv("BRISOLT_SIM_TRACE", trace.c_str(), 1);
    ::unsetenv("BRISOLT_SIM_CONFIG");
    ::unsetenv("BRISOLT_SIM_STATE");
    if (std::freopen(output.c_str(), "w", stdout) == nullptr)
      ::_exit(126);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Started started;
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
    started.exitCode = WEXITSTATUS(status);
  std::ifstream file(output);
  started.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return started;
}

std::size_t LinesOf(const fs::path& file) {
  std::ifstream in(file);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);)
    ++lines;
  return lines;
}

class LibraryPlanting : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(programDir);
    fs::create_directory(startDir);
    fs::copy_file(BRISOLT_PLANTING_PROBE, programDir / "brisolt");
    fs::copy_file(BRISOLT_PLANTED_MANAGER, startDir / kLibraryName);
  }

  testing_support::TempDir root;
  fs::path programDir = fs::path(root.path()) / "program";
  fs::path startDir = fs::path(root.path()) / "elsewhere";
  fs::path trace = fs::path(root.path()) / "trace";
};

TEST_F(LibraryPlanting, TheManagerBesideTheProgramIsLoaded) {
  fs::copy_file(BRISOLT_SIM_MODULE_PATH, programDir / kLibraryName);

  const Started run = StartIn(programDir / "brisolt", startDir, trace);

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(fs::exists(startDir / kMark)) << "the planted library was loaded";
  // The simulated manager beside the program served start-up: its drive answered the drive
  // list, the vendor probe and the scan before the rights question.
  EXPECT_GE(LinesOf(trace), 4u);
  EXPECT_NE(run.output.find("shown: User is required to have Administrator rights"),
            std::string::npos)
      << run.output;
}

TEST_F(LibraryPlanting, WithoutAManagerBesideItThePlantedOneIsStillNotTaken) {
  const Started run = StartIn(programDir / "brisolt", startDir, trace);

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(fs::exists(startDir / kMark)) << "the planted library was loaded";
  EXPECT_EQ(run.output, "shown: Initialize ASPI fail or No device is attached!\n");
}

}  // namespace
}  // namespace reliability
