/*
 * Holds the compile-time table of model families and the lookups over it. Rows take their defaults
 * from the ModelFamily declaration, and the two leading-area rows take theirs from
 * KeepingLeadingArea. A static assertion rejects a zero chunk, a fixed row whose chunks do not end
 * at its total, or a letter that appears in two rows. FindModelFamily and both RegionCheckApplies
 * overloads search the table by raw byte.
 */
#include "update/model_families.h"

#include <array>

namespace update {

namespace {

// The families that keep the drive's own leading area: it goes back to the drive unchanged,
// then whole chunks follow with a tick after each, counted in 8 bits, and a refused commit
// ends the run.
constexpr ModelFamily KeepingLeadingArea(ModelFamily row) {
  // Overwrites whatever the row gave for these fields, so a row passed in here sets only its
  // letters, parameters and mode-one exemption.
  row.before = BeforeUpload::kKeepLeadingArea;
  row.progress = FiveStepsPerChunk();
  row.tickAfterEachChunk = true;
  row.eightBitChunkCount = true;
  row.end = {.command = EndCommand::kCommitFlash, .failure = Message::kError972};
  return row;
}

// Worked: the E row sends (0x20000 - 0x1000) / 0xF800 = 2 whole chunks, NSV sends (0x40000 -
// 0x2000) / 0xF800 = 4, and MF sends 0x20000 / 0x80 = 1024. V shares its row with N and S but is
// not exempt from the region check in mode 1.
constexpr std::array kModelFamilies = {
    KeepingLeadingArea({.letters = "E",
                        .parameters = {.start = 0x1000, .total = 0x20000, .chunk = 0xF800},
                        .noRegionCheckInModeOne = "E"}),
    KeepingLeadingArea({.letters = "NSV",
                        .parameters = {.start = 0x2000, .total = 0x40000, .chunk = 0xF800},
                        .noRegionCheckInModeOne = "NS"}),
    ModelFamily{.letters = "MF",
                .parameters = {.total = 0x20000, .chunk = 0x80},
                .progress = OneStepPer(30),
                .ticksAfterChunks = 5,
                .end = {.command = EndCommand::kFinishFlash, .failure = Message::kFlashFail},
                .noRegionCheckInModeOne = "MF"},
    ModelFamily{.letters = "WC",
                .parameters = {.total = 0x10000, .chunk = 0x80},
                .progress = OneStepPer(15),
                .chunkFailure = Message::kError241,
                .end = {.command = EndCommand::kFinishFlash,
                        .failure = Message::kFlashFail,
                        .positionAfter = 50},
                .noRegionCheckInModeOne = "WC"},
    ModelFamily{.letters = "UAGRJ",
                .parameters = {.total = 0x80000, .chunk = 0x8000},
                .progress = StandsAt(10),
                .end = {.command = EndCommand::kCommitFlash}},
    ModelFamily{.letters = "BDL",
                .parameters = {.chunk = 0x8000},
                .sizedByImage = true,
                .before = BeforeUpload::kLockAndStop,
                .sends = ImagePart::kWholeImage,
                .progress = FiveStepsPerChunk(),
                .end = {.command = EndCommand::kCommitFlash}},
    ModelFamily{.letters = "H",
                .parameters = {.total = 0x100000, .chunk = 0x8000},
                .progress = StandsAt(10),
                .end = {.command = EndCommand::kCommitFlash}},
};

constexpr bool Has(std::string_view letters, std::uint8_t letter) {
  return letters.find(static_cast<char>(letter)) != std::string_view::npos;
}

// Each fixed row's whole chunks end exactly at its total, and no letter has two rows.
constexpr bool RowsAreSound() {
  for (std::size_t i = 0; i < kModelFamilies.size(); ++i) {
    const ModelFamily& f = kModelFamilies[i];
    const UpdateParameters& p = f.parameters;
    // A zero chunk is rejected before the modulo, so there is never a division by zero. Rows sized
    // by the image skip the division, because their total comes from the image.
    if (p.chunk == 0 || (!f.sizedByImage && (p.total - p.start) % p.chunk != 0))
      return false;
    // Only later rows are compared, so each pair of rows is tested once.
    for (std::size_t j = i + 1; j < kModelFamilies.size(); ++j) {
      for (char letter : kModelFamilies[j].letters) {
        if (Has(f.letters, static_cast<std::uint8_t>(letter)))
          return false;
      }
    }
  }
  return true;
}
static_assert(RowsAreSound());

}  // namespace

std::span<const ModelFamily> ModelFamilies() {
  return kModelFamilies;
}

const ModelFamily* FindModelFamily(std::uint8_t letter) {
  for (const ModelFamily& f : kModelFamilies) {
    if (Has(f.letters, letter))
      return &f;
  }
  return nullptr;
}

bool RegionCheckApplies(std::uint8_t letter, std::uint8_t imageMode) {
  const ModelFamily* f = FindModelFamily(letter);
  // A letter with no row still has its regions compared.
  return f == nullptr || RegionCheckApplies(*f, letter, imageMode);
}

bool RegionCheckApplies(const ModelFamily& family, std::uint8_t letter, std::uint8_t imageMode) {
  // Only mode 1 exempts, and only for the letters listed: N in mode 1 skips the check, while N in
  // mode 2 and V in mode 1 do not.
  return imageMode != 1 || !Has(family.noRegionCheckInModeOne, letter);
}

}  // namespace update
