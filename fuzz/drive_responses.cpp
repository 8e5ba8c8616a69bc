/*
 * Runs the whole program headless against PlaybackManager, which answers from the same ByteReader
 * that also answers the Yes/No boxes, so drive replies and box answers are taken from the input in
 * the order they are asked for. At 1000 ms on the widget clock the run clicks bbFlash. After
 * BrisoltMain returns, the run checks how it ended: exit code, time, library releases and shown
 * exceptions. It then checks the request log against the boxes shown: no request after the first
 * box that stops the run, none after an abort or release, and no programming after a failed data
 * transfer to the same target. When the success box was shown, every unanswered commit or finish
 * must be confirmed by a later inquiry naming the image's family and revision.
 */
#include "fuzz/drive_responses.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <set>

#include "app/entry.h"
#include "fuzz/byte_reader.h"
#include "fuzz/endings.h"
#include "fuzz/playback_manager.h"
#include "os/fake.h"
#include "scsi/opcodes.h"
#include "tools/test_image.h"
#include "ui/controls.h"
#include "ui/headless/headless.h"

namespace fuzz {
namespace {

// The number of entries in kImageChoices; the first input byte is taken modulo it.
constexpr std::size_t kChoiceCount = std::size(kImageChoices);
constexpr std::uint64_t kClickMs = 1'000;

bool Is(const PlayedRequest& r, scsi::VendorFunction f) {
  // A vendor function is told by three command bytes: the vendor opcode, then its subcode and
  // function.
  return r.cdb[0] == scsi::kVendor && r.cdb[1] == f.subcode && r.cdb[2] == f.function;
}
bool IsProgramming(const PlayedRequest& r) {
  return Is(r, scsi::kCommitFlash) || Is(r, scsi::kFinishFlash);
}
bool IsData(const PlayedRequest& r) {
  return Is(r, scsi::kReadBufferChunk) || Is(r, scsi::kWriteBufferChunk);
}

struct PreparedImage {
  // The tag is the letter followed by "U07", so 'D' gives "DU07". slots is declared before state
  // and so is built first, which it must be, since state is made from it.
  explicit PreparedImage(const ImageChoice& c)
      : state(tools::MakeTestImageState(
            slots, tools::TestImageOptions{.tag = std::string(1, c.letter) + "U07",
                                           .isSigned = c.isSigned})) {}
  tools::TestSlots slots;
  image::ImageState state;
};

// The images are built once per process; each run gets its own copy of the state that views
// them.
const image::ImageState& ImageFor(std::size_t choice) {
  // Each image is built on first use and kept for the process; the caller copies the returned
  // state, so no run alters another's.
  static std::array<std::unique_ptr<PreparedImage>, kChoiceCount> images;
  if (!images[choice])
    images[choice] = std::make_unique<PreparedImage>(kImageChoices[choice]);
  return images[choice]->state;
}

void CheckEnding(const ui::headless::HeadlessWidgetSet& ws, const os::FakeServices& os,
                 int exitCode, std::vector<std::string>& problems) {
  if (exitCode != 0)
    problems.push_back("exit code " + std::to_string(exitCode));
  if (ws.Now() > kRunBoundMs)
    problems.push_back("ran until " + std::to_string(ws.Now()) + " ms on the widget clock");
  // The library must be released exactly once, with no stray release, and none may still be loaded
  // at the end.
  if (os.releases() != 1 || os.strayReleases() != 0 || os.LoadedCount() != 0)
    problems.push_back("the library was released " + std::to_string(os.releases()) + " times");
  for (const std::string& e : ws.Exceptions())
    problems.push_back("an exception was shown: " + e);
}

void CheckRequests(const ui::headless::HeadlessWidgetSet& ws,
                   std::optional<std::size_t> messagesAtClick, const PlaybackManager& manager,
                   std::vector<std::string>& problems) {
  const auto& shown = ws.Messages();
  std::optional<std::size_t> firstEnding;
  // The scan stops at the first box whose answer does not let the program go on; a box that
  // MessageOf does not know ends the check with a problem.
  for (std::size_t i = 0; i < shown.size() && !firstEnding; ++i) {
    const std::optional<update::Message> m = MessageOf(shown[i].request);
    if (!m) {
      problems.push_back("a box that is not one of the system's own: " + shown[i].request.text);
      return;
    }
    // The third argument tells GoesOn whether the box came at or after the click.
    if (!GoesOn(*m, shown[i].answer, messagesAtClick && i >= *messagesAtClick))
      firstEnding = i;
  }
  std::set<std::uint8_t> failedData;
  for (const PlayedRequest& r : manager.requests()) {
    // messagesBefore counts boxes already shown. With firstEnding 2, a request made with 3 boxes
    // shown went out after the stopping box.
    if (firstEnding && r.messagesBefore > *firstEnding)
      problems.push_back("a request went out after \"" + shown[*firstEnding].request.text + "\"");
    if (r.afterAbort)
      problems.push_back("a request went out after the program gave one up");
    if (r.afterRelease)
      problems.push_back("a request went out after the library was released");
    // Programming is flagged only for a target that already had a data request end with a status
    // other than SS_COMP.
    if (IsProgramming(r) && failedData.count(r.target) != 0)
      problems.push_back("a drive was told to program after a failed upload");
    if (IsData(r) && r.status != aspi::SS_COMP)
      failedData.insert(r.target);
  }
}

// Success only when every commit or finish was answered, or the drive named the image's family
// and revision when it was asked who it is afterwards.
void CheckSuccess(image::ImageState image, const PlaybackManager& manager,
                  std::vector<std::string>& problems) {
  // image is a copy taken by value, so decoding the tag here leaves the caller's state untouched;
  // it is decoded before ImageFamilyLetter and ImageRevision are read below.
  image::DecodeVersionTag(image);
  const auto& requests = manager.requests();
  bool anyProgramming = false;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const PlayedRequest& r = requests[i];
    if (!IsProgramming(r))
      continue;
    anyProgramming = true;
    if (r.status == aspi::SS_COMP)
      continue;
    // Only requests after the unanswered one can confirm it.
    const bool confirmed = std::any_of(
        requests.begin() + static_cast<std::ptrdiff_t>(i) + 1, requests.end(),
        [&](const PlayedRequest& later) {
          const auto revision =
              static_cast<std::uint8_t>((later.revision[1] - '0') * 10 + (later.revision[2] - '0'));
          return later.target == r.target && later.cdb[0] == scsi::kInquiry &&
                 later.status == aspi::SS_COMP && later.revision[0] == image.ImageFamilyLetter &&
                 revision == image.ImageRevision;
        });
    if (!confirmed)
      problems.push_back("success was reported after an unanswered commit or finish");
  }
  // A success box with no commit or finish sent at all is itself a problem.
  if (!anyProgramming)
    problems.push_back("success was reported, but no drive was told to program");
}

}  // namespace

DriveResponseRun RunDriveResponses(std::span<const std::uint8_t> input) {
  ByteReader in(input);
  // A missing byte reads as 0, so empty input picks the first image and no devices.
  const std::size_t choice = in.NextOr(0) % kChoiceCount;
  // Gives 0 up to kMaxPlaybackDevices devices.
  const auto devices = static_cast<std::uint8_t>(in.NextOr(0) % (kMaxPlaybackDevices + 1));
  image::ImageState image = ImageFor(choice);

  ui::headless::HeadlessWidgetSet ws;
  ws.SetRecordCalls(false);
  ws.SetTimeLimit(kRunBoundMs);
  ws.SetAnswerProvider([&in](const ui::MessageBoxRequest& request) {
    // Boxes other than Yes/No are answered OK without taking a byte, so they never shift the drive
    // replies that follow.
    if (request.buttons != ui::MessageButtons::kYesNo)
      return ui::headless::ScriptedAnswer{ui::ModalResult::kOk};
    return ui::headless::ScriptedAnswer{(in.NextOr(0) & 1) != 0 ? ui::ModalResult::kNo
                                                                : ui::ModalResult::kYes};
  });

  os::FakeServices os;
  PlaybackManager manager(in, devices);
  manager.messagesShown = [&ws] { return ws.Messages().size(); };
  // These let the manager note, for each request, how many boxes had been shown and whether the
  // library was still loaded.
  manager.libraryLoaded = [&os] { return os.LoadedCount() != 0; };
  // The fake library's two entry points go straight to the manager's static entries.
  os.Register(
      os.programDirectory + "\\wnaspi32.dll",
      {{aspi::kGetSupportInfoName,
        reinterpret_cast<os::EntryPoint>(PlaybackManager::SupportInfoEntry())},
       {aspi::kSendCommandName, reinterpret_cast<os::EntryPoint>(PlaybackManager::SendEntry())}});

  std::optional<std::size_t> messagesAtClick;
  ws.At(kClickMs, [&] {
    auto* button = dynamic_cast<ui::TButton*>(ws.FindControl("bbFlash"));
    // If the window is not up at 1000 ms, no click is made at all.
    if (button == nullptr)
      return;  // the window is not on screen yet
    if (button->CanReceiveInput())
      messagesAtClick = ws.Messages().size();
    button->UserClick();
  });

  DriveResponseRun run;
  int exitCode = -1;
  try {
    exitCode = app::BrisoltMain(ws, os, image);
  } catch (const std::exception& e) {
    // An exception ends the run at once, so none of the checks below run.
    run.problems.push_back(std::string("the run ended in an exception: ") + e.what());
    return run;
  }
  const auto& shown = ws.Messages();
  // Completed when any shown box equals the request for the Completed message.
  run.completed = std::any_of(shown.begin(), shown.end(), [](const auto& m) {
    return m.request == update::RequestFor(update::Message::kCompleted);
  });
  CheckEnding(ws, os, exitCode, run.problems);
  CheckRequests(ws, messagesAtClick, manager, run.problems);
  if (run.completed)
    CheckSuccess(image, manager, run.problems);
  return run;
}

}  // namespace fuzz
