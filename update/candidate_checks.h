// Checks of a drive with its own answers before anything is sent to it: the gate, the flash
// size and the region identifiers.
#pragma once

#include <string_view>

#include "update/workflow.h"

namespace update {

// True for the characters of the gate (block 7, byte 7) that mark a drive this image must not
// go to.
bool FailsGate(std::uint8_t character);

// Reads the gate of the device: true when the read succeeds and its character fails the gate.
// A drive that does not answer the read is not refused by it.
bool GateRefuses(transport::Transport& t, DeviceIndex device);
inline bool GateRefuses(Workflow& w, DeviceIndex device) {
  return GateRefuses(w.t, device);
}

// Whether the device reports a flash of 2 MiB.
bool FlashIsTwoMiB(transport::Transport& t, DeviceIndex device);

// Both sides' three region pairs valid and the device's identifiers equal to the image's, in
// order, the device's read with the block length its descriptor gave.
bool RegionsMatch(transport::Transport& t, const image::ImageState& image, DeviceIndex device,
                  const CandidateDescriptor& descriptor, std::uint8_t imageMode);

// The checks Update makes of a drive of the image's model (descriptor, family, flash size,
// gate, region identifiers), in its order: the first that refuses, in a sentence, or empty when
// the drive would take the image. Only reads.
std::string_view UnfitReason(transport::Transport& t, const image::ImageState& image,
                             DeviceIndex device, std::uint8_t letter);

// For a front end that reports each drive on its own (UpdateState::SkipUnfitDrives), the
// candidates that would not take the image are withdrawn one by one and each recorded as a
// pass that failed its checks, with its reason, while the others go on. Before the selected
// drive is prepared: those whose flash is not the size their family needs (the selected one
// too, the first remaining then selected). Once it is prepared, in place of
// WithdrawUnfitCandidates: every candidate, the selected one too, whose region identifiers
// differ or whose gate refuses the image; true when the selected drive was withdrawn.
void SkipCandidatesOfAnotherFlashSize(Workflow& w);
bool SkipUnfitCandidates(Workflow& w);

// Withdraws every candidate that would not take the image: another 2 MiB-family drive whose
// flash is not 2 MiB, another drive whose block 7 fails the gate, and any drive whose region
// identifiers differ from the image's. Returns true when the selected drive was withdrawn.
// Commands go to each candidate in turn; the selection stays where it was.
bool WithdrawUnfitCandidates(Workflow& w);

}  // namespace update
