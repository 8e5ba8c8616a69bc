// The update workflow: start-up identification, the Update sequence and the recovery after
// each drive. All of it works on the program's state through one Workflow.
#pragma once

#include <cstdint>

#include "image/header.h"
#include "image/image.h"
#include "transport/transport.h"
#include "update/state.h"
#include "update/window.h"

namespace update {

struct Workflow {
  transport::Transport& t;
  image::ImageState& image;
  StartupState& startup;
  UpdateState& update;
  MainWindow& window;
};

// Start-up: loads the manager, fills the drive list, finds the candidates, asks the rights
// question, checks the selected drive and sets the upload parameters.
void IdentifyDrives(Workflow& w);
// The model letter to the upload parameters; false after one of its two messages.
bool ApplyModelTable(Workflow& w, std::uint8_t letter);
// The Update button: every candidate is updated, checked and reported, and the program ends.
void bbFlashClick(Workflow& w);

// ---- steps shared between the files of the workflow
// Selects a drive in the list and addresses the commands to it.
void SelectDrive(Workflow& w, std::uint8_t device);
// Stages bytes of a slot in DataBuffer and sends them to the same address of the drive's
// buffer; false when the command fails or the range does not lie inside the slot.
bool SendImageChunk(Workflow& w, image::Slot slot, std::uint32_t offset, std::uint32_t length);
// Gives the title bar its system menu back and asks the application to end.
void AbortUpdate(Workflow& w);
// The ending of a failed step: shows the message, then AbortUpdate. Returns false, for the
// step to return.
bool AbortWith(Workflow& w, Message message);
// The same with the window closed between the message and AbortUpdate.
bool CloseAndAbortWith(Workflow& w, Message message);
// Uploads the image to the drive of the pass and ends with its commit or finish; false when
// the run has ended.
bool UploadImage(Workflow& w);
// Waits for the drive after its upload and shows its new identification; false when the run
// has ended.
bool RecoverDrive(Workflow& w);
void CompleteUpdate(Workflow& w);

}  // namespace update
