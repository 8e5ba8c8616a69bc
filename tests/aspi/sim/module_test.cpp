// The loadable simulator in separate processes, set up by its environment variables and
// loaded by the real loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/aspi/sim/temp_dir.h"

namespace {

using testing_support::TempDir;

// Runs the probe with only the simulator variables given here; returns what it printed.
std::string Probe(const std::string& variables, const std::string& command) {
  // Unsets the three simulator variables so none leak in from the test's own environment, then
  // sets only the given ones. stderr is merged so the simulator's messages land in the returned
  // text.
  const std::string line = "env -u BRISOLT_SIM_CONFIG -u BRISOLT_SIM_TRACE -u BRISOLT_SIM_STATE " +
                           variables + " '" + SIM_PROBE_PATH + "' '" + BRISOLT_SIM_MODULE_PATH +
                           "' " + command + " 2>&1";
  std::FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) {
    // A failed popen yields text that no expectation matches, so the test fails instead of
    // crashing.
    return "popen failed";
  }
  std::string output;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
    output += chunk;
  }
  ::pclose(pipe);
  return output;
}

// Reads a file as lines; a missing file gives an empty vector.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Splits a trace line on tabs; getline drops a trailing empty field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) {
    fields.push_back(field);
  }
  return fields;
}

TEST(LoadableSimulator, DiscoversTheConfiguredBus) {
  TempDir dir;
  // The probe lists only CD-class devices, so the disk at 0:0 is absent. Each entry prints
  // DeviceTable with the adapter in the high byte and the target in the low byte (002 is 0:2, 100
  // is 1:0), then the 8-byte vendor, 16-byte product and 4-byte revision. The vyk line gets vendor
  // VYK without naming it.
  std::ofstream(dir.File("bus.conf"))
      << "adapter 0 targets=4\n"
         "disk 0:0\n"
         "vyk 0:2 revision=DU03 product=\"CD-RW DU-9\"\n"
         "cd 1:0 vendor=OTHER product=\"CD-ROM 52X\" revision=1.10\n";
  EXPECT_EQ(Probe("BRISOLT_SIM_CONFIG='" + dir.File("bus.conf") + "'", "discover"),
            "devices 2\n"
            "002 VYK     CD-RW DU-9      DU03\n"
            "100 OTHER   CD-ROM 52X      1.10\n");
}

TEST(LoadableSimulator, BadConfigurationIsNamedAndLeavesNoAdapters) {
  TempDir dir;
  std::ofstream(dir.File("bus.conf")) << "vyk 0:0\nvyk 0:1 speed=48\n";
  const std::string output = Probe("BRISOLT_SIM_CONFIG='" + dir.File("bus.conf") + "'", "discover");
  EXPECT_NE(output.find(dir.File("bus.conf") + ":2: unknown key 'speed'"), std::string::npos)
      << output;
  EXPECT_NE(output.find("load failed"), std::string::npos) << output;
}

TEST(LoadableSimulator, DefaultDriveTakesTheUpdateAndKeepsItForTheNextRun) {
  TempDir dir;
  const std::string state = dir.File("state");
  std::filesystem::create_directory(state);
  const std::string variables =
      "BRISOLT_SIM_STATE='" + state + "' BRISOLT_SIM_TRACE='" + dir.File("trace.tsv") + "'";

  EXPECT_EQ(Probe(variables, "revision"), "revision DU05\n");
  EXPECT_EQ(Probe(variables, "update"), "revision DU07\n");
  EXPECT_EQ(Probe(variables, "revision"), "revision DU07\n");
  // Without the state directory the drive is new again.
  EXPECT_EQ(Probe("", "revision"), "revision DU05\n");

  // The flash file in the state directory holds the full 200000h bytes, and at 2400h it holds the
  // tag the probe's update image placed there.
  EXPECT_EQ(std::filesystem::file_size(state + "/ha0-t0.flash"), 0x200000u);
  std::ifstream flash(state + "/ha0-t0.flash", std::ios::binary);
  std::string tag(10, '\0');
  flash.seekg(0x2400);
  flash.read(tag.data(), 10);
  EXPECT_EQ(tag, "FWREV=DU07");

  const std::vector<std::string> trace = Lines(dir.File("trace.tsv"));
  ASSERT_GE(trace.size(), 30u);
  const std::vector<std::string> inquiry = Fields(trace[0]);
  ASSERT_EQ(inquiry.size(), 9u);
  EXPECT_EQ(inquiry[1], "0:0");
  // Allocation length 24h is the 36 bytes the probe asks for; field 7 is '-' for this data-in.
  EXPECT_EQ(inquiry[2], "12 00 00 00 24 00 00 00 00 00 00 00");
  EXPECT_EQ((std::vector<std::string>(inquiry.begin() + 3, inquiry.end())),
            (std::vector<std::string>{"in", "36", "01", "-", "-", "inquiry"}));
  const std::vector<std::string> write = Fields(trace[1]);
  ASSERT_EQ(write.size(), 9u);
  EXPECT_EQ(write[2], "F3 0F 82 00 00 00 00 00 80 00 00 00");
  EXPECT_EQ(write[3], "out");
  // 32768 is the probe's chunk size of 8000h.
  EXPECT_EQ(write[4], "32768");
  EXPECT_EQ(write[7].size(), 8u);
  EXPECT_EQ(write[8], "write-buffer");
  bool unitAttention = false;
  for (const std::string& line : trace) {
    // Some command after the commit's reset must report key 6, ASC 29h, ASCQ 00h, which the
    // probe's TEST UNIT READY loop waits out.
    unitAttention = unitAttention || Fields(line)[6] == "6/29/00";
  }
  EXPECT_TRUE(unitAttention);
}

TEST(LoadableSimulator, AStateDirectoryThatIsNotThereIsNamedAtStart) {
  TempDir dir;
  const std::string missing = dir.File("missing");
  EXPECT_EQ(Probe("BRISOLT_SIM_STATE='" + missing + "'", "revision"),
            "simulated ASPI manager: state directory " + missing +
                ": No such file or directory; drive state is not kept between runs\n"
                "revision DU05\n");
}

// The library goes while one request runs and one waits: the running one ends with its own
// result, the waiting one as aborted, and both are in the trace.
TEST(LoadableSimulator, ReleaseEndsAndTracesTheRequestsStillOutstanding) {
  TempDir dir;
  // 200 ms latency keeps the first TEST UNIT READY running while the second waits. medium=present
  // lets a completed one end with SS_COMP.
  std::ofstream(dir.File("bus.conf")) << "vyk 0:0 latency=200 medium=present\n";
  const std::string output = Probe("BRISOLT_SIM_CONFIG='" + dir.File("bus.conf") +
                                       "' BRISOLT_SIM_TRACE='" + dir.File("trace.tsv") + "'",
                                   "release-busy");
  ASSERT_EQ(output.rfind("ended ", 0), 0u) << output;
  const std::vector<std::string> trace = Lines(dir.File("trace.tsv"));
  ASSERT_EQ(trace.size(), 2u) << output;
  // Field 5 of each trace line is the status. The probe prints both SRB statuses, so its output
  // must agree with the trace, in order.
  const std::string first = Fields(trace[0])[5], second = Fields(trace[1])[5];
  EXPECT_EQ(output, "ended " + first + " " + second + "\n");
  EXPECT_TRUE(first == "01" || first == "02") << first;  // 02: stopped before it was taken
  // The waiting request must end as aborted (02).
  EXPECT_EQ(second, "02");
}

}  // namespace
