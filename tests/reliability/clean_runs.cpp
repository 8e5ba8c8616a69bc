#include "tests/reliability/clean_runs.h"

#include <stdexcept>
#include <string>

#include "tests/update/scenario.h"

namespace reliability {
namespace {

using scenario::DriveConfig;

// One of the maker's drives of the family, one revision behind the image, with a flash just
// large enough for the family's upload range. Its buffer holds bytes that zeros cannot pass
// for, so that a leading area sent back with anything but what the drive sent shows.
DriveConfig Vyk(char letter, std::uint32_t flashSize) {
  DriveConfig d = scenario::VykDrive(letter, (std::string(1, letter) + "U05").c_str());
  d.flashSize = flashSize;
  d.bufferFill = 0xA5;
  return d;
}

aspi::sim::PlacedDrive At(std::uint8_t adapter, std::uint8_t target, const DriveConfig& d) {
  return {adapter, target, d};
}

constexpr std::uint32_t k2M = 0x200000;

CleanRun OneDrive(const char* name, char letter, std::uint32_t flashSize, bool signedImage = true) {
  return {name, letter, signedImage, {At(0, 0, Vyk(letter, flashSize))}};
}

DriveConfig DriveFailing(char letter, Unfit check) {
  DriveConfig d = Vyk(letter, k2M);
  switch (check) {
    case Unfit::kFlashSize:
      d.flashSize = k2M / 2;
      break;
    case Unfit::kGate:
      d.regionCharacter = 'X';
      break;
    case Unfit::kRegion:
      d.regionPairs = {0x45, 0xBA, 0x00, 0xFF, 0x00, 0xFF};
      break;
  }
  return d;
}

// Matching drives that each fail one check of their own beside one that takes the image. The
// selected drive is withdrawn and hands the selection on; the drive of another region is
// checked right after the one that fits, whose block is then still in the buffer.
CleanRun UnfitCandidates() {
  const std::vector<UnfitDrive> unfit = {{0, 0, Unfit::kRegion},
                                         {0, 2, Unfit::kRegion},
                                         {0, 3, Unfit::kGate},
                                         {0, 4, Unfit::kFlashSize}};
  CleanRun run{"UnfitCandidates", 'D', true, {At(0, 1, Vyk('D', k2M))}, unfit};
  for (const UnfitDrive& u : unfit)
    run.drives.push_back(At(u.adapter, u.target, DriveFailing('D', u.fails)));
  return run;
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
    UnfitCandidates(),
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
