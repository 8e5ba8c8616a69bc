// Every input of the fuzzers' seed corpora and every input that ever made a fuzzer fail, run
// again as an ordinary test in every build. A seed from a clean scenario must still play back
// as that scenario: the update completes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/config_input.h"
#include "fuzz/drive_responses.h"
#include "tests/support/family_rows.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

enum class Target { kDriveResponses, kConfig };

struct Input {
  Target target;
  fs::path path;
};

void PrintTo(const Input& input, std::ostream* os) {
  *os << input.path.string();
}

std::vector<Input> InputsOf(Target target, const char* name) {
  std::vector<Input> inputs;
  for (const char* corpus : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(BRISOLT_FUZZ_DIR) / corpus / name;
    if (!fs::is_directory(dir))
      continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
        inputs.push_back({target, entry.path()});
    }
  }
  std::sort(inputs.begin(), inputs.end(),
            [](const Input& a, const Input& b) { return a.path < b.path; });
  return inputs;
}

std::vector<std::uint8_t> Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string TestName(const Input& input) {
  std::string name = input.path.parent_path().parent_path().filename().string() + "_" +
                     input.path.filename().string();
  std::replace_if(
      name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
  return name;
}

class CorpusReplay : public ::testing::TestWithParam<Input> {};

TEST_P(CorpusReplay, RunsSound) {
  const Input& input = GetParam();
  const std::vector<std::uint8_t> bytes = Contents(input.path);
  ASSERT_FALSE(bytes.empty()) << input.path;
  if (input.target == Target::kConfig) {
    for (const std::string& problem : fuzz::RunConfigParser(bytes))
      ADD_FAILURE() << problem;
    return;
  }
  const fuzz::DriveResponseRun run = fuzz::RunDriveResponses(bytes);
  for (const std::string& problem : run.problems)
    ADD_FAILURE() << problem;
  if (input.path.filename().string().rfind("clean-", 0) == 0) {
    EXPECT_TRUE(run.completed) << "a clean scenario no longer plays back to its success";
  }
}

INSTANTIATE_TEST_SUITE_P(DriveResponses, CorpusReplay,
                         ::testing::ValuesIn(InputsOf(Target::kDriveResponses, "drive_responses")),
                         [](const auto& info) { return TestName(info.param); });
INSTANTIATE_TEST_SUITE_P(Config, CorpusReplay,
                         ::testing::ValuesIn(InputsOf(Target::kConfig, "config")),
                         [](const auto& info) { return TestName(info.param); });

// The fuzz target picks its image by an input byte among a fixed list, which the corpora's
// inputs were found with: a row added to the family table without an image of its own in that
// list is named here (appended at the end, it leaves every stored input's choice as it was).
TEST(FuzzImages, EveryFamilyRowHasAnImageChoice) {
  const auto missing =
      testing_support::FamilyRowsWithoutCase([](std::string_view letters, bool signedImage) {
        return std::any_of(std::begin(fuzz::kImageChoices), std::end(fuzz::kImageChoices),
                           [&](const fuzz::ImageChoice& c) {
                             return c.isSigned == signedImage &&
                                    letters.find(c.letter) != std::string_view::npos;
                           });
      });
  EXPECT_EQ(missing, std::vector<std::string>{}) << "families the fuzz target has no image for";
}

}  // namespace
}  // namespace reliability
