// The selected drive's model letter to the upload parameters.
#include "commands/commands.h"
#include "commands/replies.h"
#include "image/header.h"
#include "update/model_families.h"
#include "update/workflow.h"

namespace update {

bool ApplyModelTable(Workflow& w, std::uint8_t letter) {
  const ModelFamily* family = FindModelFamily(letter);
  if (family == nullptr) {
    w.window.Show(Message::kUnsupportedModel);
    return false;
  }
  image::UpdateParameters& p = w.image.params;
  const image::UpdateParameters& row = family->parameters;
  if (!family->sizedByImage) {
    p.start = row.start;
    p.total = row.total;
    p.chunk = row.chunk;
    return true;
  }

  const bool read = commands::ReadFlashSize(w.t);
  if (read)
    p.flashSize = commands::FlashSizeReply(w.t).FlashSize();
  if (!read || p.flashSize != kTwoMiBFlash) {
    w.window.Show(Message::kIncompatible);
    w.window.QuitApplication();
    return false;
  }
  if (image::IsSigned(w.image))
    w.image.ImageMode = 2;
  p.start = 0;
  w.image.ImageLength = image::PayloadLength(w.image, image::Slot::B);
  // The header's length is taken as it reads; 32-bit wrap-around as the field allows.
  p.total = w.image.ImageLength + static_cast<std::uint32_t>(image::kHeaderSize);
  p.chunk = row.chunk;
  return true;
}

}  // namespace update
