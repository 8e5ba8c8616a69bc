// Runs this project's configure step on image files made here and checks that the build
// refuses the images it cannot carry, with a message that says why, and takes a good one.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "image/header.h"
#include "tools/test_image.h"

namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int status = -1;
  std::string output;
};

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

CommandResult RunCommand(const std::vector<std::string>& args) {
  std::string command;
  for (const std::string& arg : args) {
    command += Quoted(arg) + " ";
  }
  command += "2>&1";
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  std::array<char, 4096> block;
  std::size_t n = 0;
  while ((n = std::fread(block.data(), 1, block.size(), pipe)) > 0) {
    result.output.append(block.data(), n);
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// CMake wraps its messages at the terminal width: compare texts with every run of blanks and
// line ends taken as one blank.
std::string Collapsed(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

// A fresh directory for one case, holding the image file and the build tree.
fs::path CaseDirectory(const std::string& name) {
  const fs::path dir = fs::path(BRISOLT_CONFIGURE_CASES_DIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

fs::path WriteImage(const fs::path& dir, const std::vector<std::uint8_t>& bytes) {
  const fs::path file = dir / "image.bin";
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return file;
}

CommandResult Configure(const fs::path& dir, const fs::path& imageFile, const std::string& tag) {
  return RunCommand(
      {BRISOLT_CMAKE_COMMAND, "-S", BRISOLT_SOURCE_DIR, "-B", (dir / "build").string(), "-G",
       BRISOLT_CMAKE_GENERATOR, "-DCMAKE_MAKE_PROGRAM=" BRISOLT_MAKE_PROGRAM,
       "-DCMAKE_C_COMPILER=" BRISOLT_C_COMPILER, "-DCMAKE_CXX_COMPILER=" BRISOLT_CXX_COMPILER,
       "-DCMAKE_BUILD_TYPE=Debug", "-DBRISOLT_TESTS=OFF", "-DBRISOLT_SANITIZE=OFF",
       "-DBRISOLT_FIRMWARE_IMAGE=" + imageFile.string(), "-DBRISOLT_VERSION_TAG=" + tag});
}

std::vector<std::uint8_t> ImageWithPayload(std::uint32_t payloadLength) {
  return tools::MakeTestImage(tools::TestImageOptions{.payloadLength = payloadLength});
}

struct RefusedCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> bytes;
  const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

class RefusedImageTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedImageTest, ConfigureStopsWithAMessage) {
  const RefusedCase& c = GetParam();
  const fs::path dir = CaseDirectory(c.name);

  const CommandResult result = Configure(dir, WriteImage(dir, c.bytes()), "DU07");

  EXPECT_NE(result.status, 0) << result.output;
  EXPECT_NE(Collapsed(result.output).find(c.message), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    BadImages, RefusedImageTest,
    testing::Values(
        RefusedCase{"length_field_one_more",
                    [] {
                      std::vector<std::uint8_t> bytes = ImageWithPayload(0xC3D5F);
                      bytes[image::kPayloadLengthOffset + 3] = 0x60;
                      return bytes;
                    },
                    "the header length field gives 802144 payload bytes, 802176 bytes with the "
                    "header, but the file holds 802175 bytes"},
        RefusedCase{"trailing_bytes",
                    [] {
                      std::vector<std::uint8_t> bytes = ImageWithPayload(0x1000);
                      bytes.resize(bytes.size() + 16);
                      return bytes;
                    },
                    "but the file holds 4144 bytes"},
        RefusedCase{"shorter_than_header", [] { return std::vector<std::uint8_t>(20, 0x41); },
                    "fewer than the 32-byte image header"},
        // Odd content one byte short of slot B: made even it is one byte too long.
        RefusedCase{"slot_b_when_made_even",
                    [] { return ImageWithPayload(image::kSlotBSize - image::kHeaderSize + 1); },
                    "made even (1048578 bytes), does not fit ImageSlotB"},
        RefusedCase{"slot_a", [] { return ImageWithPayload(image::kSlotASize); },
                    "does not fit ImageSlotA"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// An odd image that fills slot B exactly once made even, with a tag of another family:
// configure takes it and the image library builds with it.
TEST(AcceptedImageTest, ConfiguresAndBuildsTheImageLibrary) {
  const fs::path dir = CaseDirectory("largest_odd_image");
  const std::vector<std::uint8_t> bytes = tools::MakeTestImage(tools::TestImageOptions{
      .tag = "BH12", .payloadLength = image::kSlotBSize - image::kHeaderSize - 1});

  const CommandResult configured = Configure(dir, WriteImage(dir, bytes), "BH12");
  ASSERT_EQ(configured.status, 0) << configured.output;

  const CommandResult built = RunCommand(
      {BRISOLT_CMAKE_COMMAND, "--build", (dir / "build").string(), "--target", "brisolt_image"});
  EXPECT_EQ(built.status, 0) << built.output;
}

}  // namespace
