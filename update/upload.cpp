// The upload and commit of one drive, in the steps of its model family.
#include "commands/commands.h"
#include "image/header.h"
#include "scsi/sense.h"
#include "update/model_families.h"
#include "update/workflow.h"

namespace update {

namespace {

int PositionAfter(const ChunkProgress& progress, std::uint32_t k) {
  switch (progress.rule) {
    case ChunkProgress::Rule::kOneStepPer:
      return static_cast<int>(k / static_cast<std::uint32_t>(progress.value));
    case ChunkProgress::Rule::kStandsAt:
      return progress.value;
    case ChunkProgress::Rule::kFivePerChunk:
      break;
  }
  return static_cast<int>(5 * k);
}

constexpr std::uint64_t kStopLoopLimitMs = 60'000;

// Lock the tray, then stop the medium. A drive without a medium or a stopped one ends the
// loop; a drive that keeps refusing ends the run after a minute, before anything has been
// written to it.
bool LockAndStop(Workflow& w, DeviceIndex device) {
  commands::PreventAllowMediumRemoval(w.t, device);
  const std::uint64_t began = w.window.NowMs();
  for (;;) {
    const commands::Outcome<> stop = commands::StartStopUnit(w.t, device, 0, 0);
    if (stop)
      break;
    const scsi::SenseCode sense = stop.Sense();
    if (sense == scsi::kMediumNotPresent)
      break;
    if (sense == scsi::kBecomingReady)
      w.window.WaitTicks(1);
    if (w.window.NowMs() - began >= kStopLoopLimitMs)
      return AbortWith(w, Message::kError911);
  }
  return true;
}

// The drive's own leading area goes back to it unchanged: a read that came back short would
// put the staging buffer's fill in place of the bytes that did not come, so it fails as a
// refused one does. It is read twice with two fills, so that a short read shows also where no
// manager can report one (SATA and IDE drives under Linux): one more read of a few kilobytes
// against writing a drive's own area over with bytes it never held.
bool KeepLeadingArea(Workflow& w, DeviceIndex device) {
  const std::uint32_t start = w.startup.Plan.params.start;
  if (commands::ReadBufferChunkWhole(w.t, device, 0, start).ending() != commands::Ending::kGood)
    return AbortWith(w, Message::kError896);
  if (!commands::WriteBackBufferChunk(w.t, device, 0, start))
    return AbortWith(w, Message::kError911);
  return true;
}

// Bytes of a slot to the same address of the drive's buffer; false when the command fails or
// the range does not lie inside the slot.
bool SendImageChunk(Workflow& w, DeviceIndex device, image::Slot slot, std::uint32_t offset,
                    std::uint32_t length) {
  const auto bytes = image::SlotRead(w.image, slot, offset, length);
  return bytes && commands::WriteBufferChunk(w.t, device, offset, *bytes).Answered();
}

bool Before(Workflow& w, DeviceIndex device, const ModelFamily& f) {
  switch (f.before) {
    case BeforeUpload::kLockAndStop:
      return LockAndStop(w, device);
    case BeforeUpload::kKeepLeadingArea:
      return KeepLeadingArea(w, device);
    case BeforeUpload::kNothing:
      break;
  }
  return true;
}

// Whole chunks of slot A from start; a family that counts in 8 bits sends the number of its
// whole chunks modulo 256, as its counter does.
bool SendWholeChunks(Workflow& w, DeviceIndex device, const ModelFamily& f) {
  const UpdateParameters& p = w.startup.Plan.params;
  std::uint32_t chunks = p.total / p.chunk;
  if (f.eightBitChunkCount)
    chunks &= 0xFF;
  for (std::uint32_t k = 0; k < chunks; ++k) {
    if (!SendImageChunk(w, device, image::Slot::A, p.start + k * p.chunk, p.chunk))
      return AbortWith(w, f.chunkFailure);
    w.window.SetPosition(PositionAfter(f.progress, k));
    if (f.tickAfterEachChunk)
      w.window.WaitTicks(1);
  }
  return true;
}

std::uint32_t MadeEven(std::uint32_t n) {
  return n + (n & 1u);
}

// The whole image with its header, a last shorter piece included, rounded up to an even length
// from the slot's zero fill. From slot B in image mode 2, else from slot A.
bool SendWholeImage(Workflow& w, DeviceIndex device, const ModelFamily& f) {
  const UpdateParameters& p = w.startup.Plan.params;
  if (w.startup.Plan.imageMode == 2) {
    std::uint32_t offset = p.start;
    for (std::uint32_t left = MadeEven(p.total); left > 0;) {
      const std::uint32_t length = left > p.chunk ? p.chunk : left;
      if (!SendImageChunk(w, device, image::Slot::B, offset, length))
        return AbortWith(w, f.chunkFailure);
      offset += length;
      left -= length;
    }
    return true;
  }
  if (!SendWholeChunks(w, device, f))
    return false;
  const std::uint32_t whole = (p.total - p.start) / p.chunk * p.chunk;
  const std::uint32_t rest = p.total - p.start - whole;
  if (rest > 0 && !SendImageChunk(w, device, image::Slot::A, p.start + whole, MadeEven(rest)))
    return AbortWith(w, f.chunkFailure);
  return true;
}

bool Send(Workflow& w, DeviceIndex device, const ModelFamily& f) {
  switch (f.sends) {
    case ImagePart::kWholeImage:
      return SendWholeImage(w, device, f);
    case ImagePart::kWholeChunks:
      break;
  }
  return SendWholeChunks(w, device, f);
}

// Where the bar stands while the drive commits, whatever its answer.
constexpr int kCommitPosition = 45;

bool EndUpload(Workflow& w, DeviceIndex device, const UploadEnd& end) {
  const UpdateParameters& p = w.startup.Plan.params;
  bool answered = false;
  switch (end.command) {
    case EndCommand::kFinishFlash:
      answered = commands::FinishFlash(w.t, device).Answered();
      break;
    case EndCommand::kCommitFlash:
      w.window.SetPosition(kCommitPosition);
      answered = commands::CommitFlash(w.t, device, p.start, p.total - p.start, 0).Answered();
      break;
  }
  if (!answered) {
    if (end.failure)
      return CloseAndAbortWith(w, *end.failure);
    // The sequence goes on to the drive's identification, which alone can confirm it.
    w.update.CommitUnconfirmed = true;
  }
  if (end.positionAfter)
    w.window.SetPosition(*end.positionAfter);
  return true;
}

}  // namespace

bool UploadImage(Workflow& w, DeviceIndex device) {
  // A family without upload parameters has nothing to send; stop before any data command.
  // So does a drive whose letter has no row, whatever parameters an earlier answer set.
  const ModelFamily* f = FindModelFamily(w.startup.ModelLetter);
  if (w.startup.Plan.params.chunk == 0 || f == nullptr)
    return AbortWith(w, Message::kUnsupportedModel);
  if (!Before(w, device, *f))
    return false;
  w.window.SetProgressRange(0, 60);
  if (!Send(w, device, *f))
    return false;
  if (f->ticksAfterChunks > 0)
    w.window.WaitTicks(f->ticksAfterChunks);
  return EndUpload(w, device, f->end);
}

}  // namespace update
