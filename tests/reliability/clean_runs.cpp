#include "tests/reliability/clean_runs.h"

#include <stdexcept>
#include <string>

#include "tests/update/scenario.h"

namespace reliability {
namespace {

using scenario::DriveConfig;

// One of the maker's drives of the family, one revision behind the image, with a flash just
// large enough for the family's upload range.
DriveConfig Vyk(char letter, std::uint32_t flashSize) {
  DriveConfig d = scenario::VykDrive(letter, (std::string(1, letter) + "U05").c_str());
  d.flashSize = flashSize;
  return d;
}

aspi::sim::PlacedDrive At(std::uint8_t adapter, std::uint8_t target, const DriveConfig& d) {
  return {adapter, target, d};
}

constexpr std::uint32_t k2M = 0x200000;

CleanRun OneDrive(const char* name, char letter, std::uint32_t flashSize, bool signedImage = true) {
  return {name, letter, signedImage, {At(0, 0, Vyk(letter, flashSize))}};
}

const std::vector<CleanRun> kCleanRuns = {
    OneDrive("MF", 'M', 0x20000),
    OneDrive("WC", 'C', 0x10000),
    OneDrive("UAGRJ", 'G', 0x80000),
    OneDrive("H", 'H', 0x100000),
    OneDrive("E", 'E', 0x20000),
    OneDrive("NSV", 'S', 0x40000),
    OneDrive("BDL_ImageMode2", 'D', k2M),
    OneDrive("BDL_ImageMode1", 'L', k2M, false),
    {"TwoCandidates",
     'U',
     true,
     {At(0, 0, Vyk('U', 0x80000)), At(0, 1, scenario::OtherMakersDrive()),
      At(0, 2, Vyk('U', 0x80000))}},
    {"ThreeCandidates",
     'D',
     true,
     {At(0, 0, Vyk('D', k2M)), At(0, 1, scenario::OtherMakersDrive()), At(0, 2, Vyk('D', k2M)),
      At(1, 0, Vyk('D', k2M))}},
};

}  // namespace

const std::vector<CleanRun>& CleanRuns() {
  return kCleanRuns;
}

const CleanRun& CleanRunNamed(std::string_view name) {
  for (const CleanRun& run : kCleanRuns) {
    if (run.name == name)
      return run;
  }
  throw std::invalid_argument("no clean run named " + std::string(name));
}

}  // namespace reliability
