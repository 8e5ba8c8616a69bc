// The upload and commit of one drive, by model family.
#include <array>
#include <string_view>

#include "commands/commands.h"
#include "image/header.h"
#include "update/workflow.h"

namespace update {

namespace {

enum class Before : std::uint8_t { kNothing, kLockAndStop, kLeadingArea };
enum class End : std::uint8_t { kFinishChecked, kCommitRecorded, kCommitChecked };

struct Family {
  std::string_view letters;  // empty: every letter of no other row
  Before before;
  Message chunkError;
  // Position after chunk k: k / divisor when divisor is set, else fixed, else 5 × k.
  int divisor;
  int fixed;
  bool tickAfterChunk;
  // The last group counts its chunks in 8 bits.
  bool eightBitCounter;
  std::int32_t ticksAfterChunks;
  End end;
  int positionAfterFinish;  // -1: unchanged
};

constexpr int kTimesFive = -1;
constexpr std::array<Family, 6> kFamilies = {{
    {"MF", Before::kNothing, Message::kError911, 30, 0, false, false, 5, End::kFinishChecked, -1},
    {"WC", Before::kNothing, Message::kError241, 15, 0, false, false, 0, End::kFinishChecked, 50},
    {"UAGRJ", Before::kNothing, Message::kError911, 0, 10, false, false, 0, End::kCommitRecorded,
     -1},
    {"BDL", Before::kLockAndStop, Message::kError911, 0, kTimesFive, false, false, 0,
     End::kCommitRecorded, -1},
    {"H", Before::kNothing, Message::kError911, 0, 10, false, false, 0, End::kCommitRecorded, -1},
    {"", Before::kLeadingArea, Message::kError911, 0, kTimesFive, true, true, 0,
     End::kCommitChecked, -1},
}};

const Family& FamilyOf(std::uint8_t letter) {
  for (const Family& f : kFamilies) {
    if (f.letters.find(static_cast<char>(letter)) != std::string_view::npos)
      return f;
  }
  return kFamilies.back();
}

int PositionAfter(const Family& f, std::uint32_t k) {
  if (f.divisor > 0)
    return static_cast<int>(k / static_cast<std::uint32_t>(f.divisor));
  if (f.fixed != kTimesFive)
    return f.fixed;
  return static_cast<int>(5 * k);
}

constexpr std::uint64_t kStopLoopLimitMs = 60'000;
constexpr std::uint8_t kNotReady = 2;

// B, D, L: lock the tray, then stop the medium. A drive without a medium or a stopped one
// ends the loop; a drive that keeps refusing ends the run after a minute, before anything
// has been written to it.
bool LockAndStop(Workflow& w) {
  commands::PreventAllowMediumRemoval(w.t);
  const std::uint64_t began = w.window.NowMs();
  while (!commands::StartStopUnit(w.t, 0, 0)) {
    const std::uint8_t key = w.t.SenseCopy[2] & 0x0F, asc = w.t.SenseCopy[12],
                       ascq = w.t.SenseCopy[13];
    if (key == kNotReady && asc == 0x3A && ascq == 0x00)
      break;
    if (key == kNotReady && asc == 0x04 && ascq == 0x01)
      w.window.WaitTicks(1);
    if (w.window.NowMs() - began >= kStopLoopLimitMs) {
      w.window.Show(Message::kError911);
      AbortUpdate(w);
      return false;
    }
  }
  return true;
}

// E, N, S, V: the drive's own leading area goes back to it unchanged.
bool CopyLeadingArea(Workflow& w) {
  const std::uint32_t start = w.image.params.start;
  if (!commands::ReadBufferChunk(w.t, 0, start)) {
    w.window.Show(Message::kError896);
    AbortUpdate(w);
    return false;
  }
  if (!commands::WriteBufferChunk(w.t, 0, start)) {
    w.window.Show(Message::kError911);
    AbortUpdate(w);
    return false;
  }
  return true;
}

bool ChunkFailed(Workflow& w, const Family& f) {
  w.window.Show(f.chunkError);
  AbortUpdate(w);
  return false;
}

// Whole chunks of slot A from start; the number of whole chunks in the last group wraps in
// 8 bits, as its counter does.
bool SendWholeChunks(Workflow& w, const Family& f) {
  const image::UpdateParameters& p = w.image.params;
  std::uint32_t chunks = p.total / p.chunk;
  if (f.eightBitCounter)
    chunks &= 0xFF;
  for (std::uint32_t k = 0; k < chunks; ++k) {
    if (!SendImageChunk(w, image::Slot::A, p.start + k * p.chunk, p.chunk)) {
      return ChunkFailed(w, f);
    }
    w.window.SetPosition(PositionAfter(f, k));
    if (f.tickAfterChunk)
      w.window.WaitTicks(1);
  }
  return true;
}

std::uint32_t MadeEven(std::uint32_t n) {
  return n + (n & 1u);
}

// B, D, L: the whole image with its header, a last shorter piece included, rounded up to
// an even length from the slot's zero fill. From slot B in ImageMode 2, else from slot A.
bool SendWholeImage(Workflow& w, const Family& f) {
  image::UpdateParameters& p = w.image.params;
  if (w.image.ImageMode == 2) {
    std::uint32_t k = 0;
    p.total = MadeEven(p.total);
    while (p.total > 0) {
      const std::uint32_t length = p.total > p.chunk ? p.chunk : p.total;
      if (!SendImageChunk(w, image::Slot::B, p.start + k * p.chunk, length)) {
        return ChunkFailed(w, f);
      }
      ++k;
      p.total -= length;
    }
    p.total = w.image.ImageLength + static_cast<std::uint32_t>(image::kHeaderSize);
    return true;
  }
  if (!SendWholeChunks(w, f))
    return false;
  const std::uint32_t whole = (p.total - p.start) / p.chunk * p.chunk;
  const std::uint32_t rest = p.total - p.start - whole;
  if (rest > 0 && !SendImageChunk(w, image::Slot::A, p.start + whole, MadeEven(rest))) {
    return ChunkFailed(w, f);
  }
  return true;
}

bool EndUpload(Workflow& w, const Family& f) {
  const image::UpdateParameters& p = w.image.params;
  switch (f.end) {
    case End::kFinishChecked:
      if (!commands::FinishFlash(w.t)) {
        w.window.Show(Message::kFlashFail);
        w.window.CloseWindow();
        AbortUpdate(w);
        return false;
      }
      if (f.positionAfterFinish >= 0)
        w.window.SetPosition(f.positionAfterFinish);
      return true;
    case End::kCommitRecorded:
      // The sequence goes on to the drive's identification whatever the commit answered;
      // an unanswered commit is remembered so that only that identification can confirm it.
      w.update.CommitUnconfirmed =
          !commands::CommitFlash(w.t, w.window, p.start, p.total - p.start, 0);
      return true;
    case End::kCommitChecked:
      if (!commands::CommitFlash(w.t, w.window, p.start, p.total - p.start, 0)) {
        w.window.Show(Message::kError972);
        w.window.CloseWindow();
        AbortUpdate(w);
        return false;
      }
      return true;
  }
  return false;
}

}  // namespace

bool SendImageChunk(Workflow& w, image::Slot slot, std::uint32_t offset, std::uint32_t length) {
  const auto bytes = image::SlotRead(w.image, slot, offset, length);
  // The staged chunk and the zero stored after it must fit the transfer buffer.
  if (!bytes || length >= w.t.DataBuffer.size())
    return false;
  transport::CopyBytes(bytes->data(), 0, length, w.t.DataBuffer.data());
  return commands::WriteBufferChunk(w.t, offset, length);
}

bool UploadImage(Workflow& w) {
  // A family without upload parameters has nothing to send; stop before any data command.
  if (w.image.params.chunk == 0) {
    w.window.Show(Message::kUnsupportedModel);
    AbortUpdate(w);
    return false;
  }
  const Family& f = FamilyOf(w.startup.ModelLetter);
  if (f.before == Before::kLockAndStop && !LockAndStop(w))
    return false;
  if (f.before == Before::kLeadingArea && !CopyLeadingArea(w))
    return false;
  w.window.SetProgressRange(0, 60);

  const bool sent = f.before == Before::kLockAndStop ? SendWholeImage(w, f) : SendWholeChunks(w, f);
  if (!sent)
    return false;
  if (f.ticksAfterChunks > 0)
    w.window.WaitTicks(f.ticksAfterChunks);
  return EndUpload(w, f);
}

}  // namespace update
