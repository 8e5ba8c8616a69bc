// What start-up finds and what the Update sequence keeps, one instance each per program.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "transport/transport.h"
#include "update/judge.h"
#include "update/messages.h"
#include "update/upload_plan.h"

namespace update {

struct StartupState {
  // The drive the commands of the workflow go to: the one selected in the list.
  transport::DeviceIndex SelectedDevice = 0;
  // DeviceTable indexes of the drives that match the image, in scan order.
  std::array<std::uint8_t, transport::kMaxDevices> CandidateList{};
  std::uint8_t CandidateCount = 0;
  std::uint8_t DefaultCandidate = 0;
  // The selected drive's model letter, and the plan its family and answers gave.
  std::uint8_t ModelLetter = 0;
  UploadPlan Plan{};
  // The last matching drive's block length: the length of the selected drive's check read.
  std::uint16_t VendorBlockLength = 0;
  // Per device, what it answered to the reads that the checks look at.
  std::array<DriveFacts, transport::kMaxDevices> Facts{};
};

// What became of one drive's pass of the Update sequence: what a front end that reports per
// drive reads once the sequence has ended. The sequence does not read it.
struct PassRecord {
  // kWouldUpdate: a dry run found the drive ready for the image and sent it nothing.
  // kCheckFailed: the drive failed one of its own checks before its pass (`reason` says which)
  // and was skipped; kNotStarted: an end was asked for during an earlier drive's pass.
  enum class Outcome : std::uint8_t {
    kRunning,
    kUpdated,
    kFailed,
    kDeclined,
    kWouldUpdate,
    kCheckFailed,
    kNotStarted,
  };
  transport::DeviceIndex device = 0;
  Outcome outcome = Outcome::kRunning;
  // The message that ended the pass, if one did.
  std::optional<Message> message;
  // For kCheckFailed: which check, in a sentence.
  std::string_view reason;
  std::uint64_t beganMs = 0;
  std::uint64_t endedMs = 0;
};

struct UpdateState {
  // While the sequence runs: the drive list and the hidden unlock are ignored, and the
  // manager library is not released until the sequence has ended.
  bool Running = false;
  // The drive of the current pass did not confirm its commit or finish; only its own
  // identification after the reset can still show that it took the image.
  bool CommitUnconfirmed = false;
  // A dry run: every pass makes the checks and asks the questions, and writes nothing (no lock,
  // no stop, no upload, no commit); it ends without the success message.
  bool DryRun = false;
  // For a front end that reports each drive on its own, where nobody watches (the console): a
  // drive that fails one of its own checks is skipped with its reason and the others go on, and
  // a question answered by a standing rule rather than a person (DeclineSkipsDrive) skips only
  // that drive. The window ends the run at either, as it always has.
  bool SkipUnfitDrives = false;
  bool DeclineSkipsDrive = false;
  // The passes so far, in order; the last one is still running while Running is set.
  std::array<PassRecord, transport::kMaxDevices> Passes{};
  std::uint8_t PassCount = 0;
};

}  // namespace update
