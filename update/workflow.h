// The update workflow: start-up identification, the Update sequence and the recovery after
// each drive. All of it works on the program's state through one Workflow; every step that
// talks to a drive is given the drive.
#pragma once

#include <cstdint>

#include "image/header.h"
#include "image/image.h"
#include "transport/transport.h"
#include "update/state.h"
#include "update/window.h"

namespace update {

using transport::DeviceIndex;

struct Workflow {
  transport::Transport& t;
  const image::ImageState& image;
  StartupState& startup;
  UpdateState& update;
  MainWindow& window;
};

// Start-up: loads the manager, fills the drive list, finds the candidates, asks the rights
// question, checks the selected drive and sets the upload parameters.
void IdentifyDrives(Workflow& w);
// The model letter to the upload plan, asking the device its flash size where the family
// needs it; false after one of its two messages.
bool ApplyModelTable(Workflow& w, DeviceIndex device, std::uint8_t letter);
// The image mode the family's drives take this image in: 2 (slot B whole) for a signed image
// and a 2 MiB family, else 1.
struct ModelFamily;
std::uint8_t ImageModeFor(const ModelFamily& family, const image::ImageState& image);
// The Update button: every candidate is updated, checked and reported, and the program ends.
void bbFlashClick(Workflow& w);
// The user chose another item of the drive list: the commands go to that drive from now on,
// unless an update runs (a running update keeps its drive).
void DriveListChanged(Workflow& w, int item);

// ---- steps shared between the files of the workflow
// Selects a drive in the list; the workflow's commands go to it from now on.
void SelectDrive(Workflow& w, DeviceIndex device);
// Gives the title bar its system menu back and asks the application to end.
void AbortUpdate(Workflow& w);
// The ending of a failed step: shows the message, then AbortUpdate. Returns false, for the
// step to return.
bool AbortWith(Workflow& w, Message message);
// The same with the window closed between the message and AbortUpdate.
bool CloseAndAbortWith(Workflow& w, Message message);
// Uploads the image to the drive of the pass and ends with its commit or finish; false when
// the run has ended.
bool UploadImage(Workflow& w, DeviceIndex device);
// Waits for the drive after its upload and shows its new identification; false when the run
// has ended.
bool RecoverDrive(Workflow& w, DeviceIndex device);
void CompleteUpdate(Workflow& w);

}  // namespace update
