// The model families: for each group of model letters, everything that differs between drives
// of different families. A row holds the upload parameters that start-up applies, the steps of
// the upload, how the upload ends and which letters skip the region check in image mode 1.
// The rows are in update/model_families.cpp; a letter is compared as a raw byte, so a
// lower-case letter has no row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "update/messages.h"
#include "update/upload_plan.h"

namespace update {

// The flash size of the families whose parameters come from the image.
inline constexpr std::uint32_t kTwoMiBFlash = 0x200000;

// What goes to the drive before the image.
enum class BeforeUpload : std::uint8_t {
  kNothing,
  // Lock the tray, then stop the medium.
  kLockAndStop,
  // The drive's own bytes below start are read and written back unchanged.
  kKeepLeadingArea,
};

// What of the image is sent.
enum class ImagePart : std::uint8_t {
  // Whole chunks of slot A from start.
  kWholeChunks,
  // The whole image with its header, a last shorter piece included: from slot B in image
  // mode 2, else from slot A.
  kWholeImage,
};

// Where the progress bar stands after whole chunk k (counted from 0).
struct ChunkProgress {
  enum class Rule : std::uint8_t { kOneStepPer, kStandsAt, kFivePerChunk };
  Rule rule = Rule::kFivePerChunk;
  int value = 0;
};

constexpr ChunkProgress OneStepPer(int chunks) {
  return {ChunkProgress::Rule::kOneStepPer, chunks};
}
constexpr ChunkProgress StandsAt(int position) {
  return {ChunkProgress::Rule::kStandsAt, position};
}
constexpr ChunkProgress FiveStepsPerChunk() {
  return {ChunkProgress::Rule::kFivePerChunk, 0};
}

enum class EndCommand : std::uint8_t { kFinishFlash, kCommitFlash };

// The command that makes the drive take the image, and what a refusal of it does.
struct UploadEnd {
  EndCommand command = EndCommand::kCommitFlash;
  // Shown, then the window is closed and the run ends. Without one the run goes on, and only
  // the drive's identification after its reset can confirm that it took the image.
  std::optional<Message> failure{};
  // Where the bar goes once the command has been answered.
  std::optional<int> positionAfter{};
};

struct ModelFamily {
  std::string_view letters{};
  // start, total and chunk; flashSize is the drive's to report.
  UpdateParameters parameters{};
  // The 2 MiB families: the flash size is checked, the image mode follows the signature of
  // slot B, and total is the image's own length with its header.
  bool sizedByImage = false;
  BeforeUpload before = BeforeUpload::kNothing;
  ImagePart sends = ImagePart::kWholeChunks;
  ChunkProgress progress{};
  // One tick of waiting after each chunk.
  bool tickAfterEachChunk = false;
  // Whole chunks counted in 8 bits: their number is taken modulo 256.
  bool eightBitChunkCount = false;
  // Shown when a chunk is refused; the run ends.
  Message chunkFailure = Message::kError911;
  // Ticks of waiting after the last chunk, before the end command.
  std::int32_t ticksAfterChunks = 0;
  UploadEnd end{};
  // Letters of the row whose drives carry no region identifiers worth comparing in image
  // mode 1.
  std::string_view noRegionCheckInModeOne{};
};

// Every row, in the table's order: what tests, the reliability runs and the benchmarks go by,
// so that a new row is covered everywhere or named where it is not.
std::span<const ModelFamily> ModelFamilies();

// The row of a letter; null when no row has it.
const ModelFamily* FindModelFamily(std::uint8_t letter);

// Whether the region identifiers of a drive of this letter are compared with the image's.
bool RegionCheckApplies(std::uint8_t letter, std::uint8_t imageMode);
bool RegionCheckApplies(const ModelFamily& family, std::uint8_t letter, std::uint8_t imageMode);

}  // namespace update
