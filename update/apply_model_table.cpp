// The selected drive's model letter to the upload parameters.
#include "commands/commands.h"
#include "image/header.h"
#include "image/model_table.h"
#include "update/bytes.h"
#include "update/workflow.h"

namespace update {

bool ApplyModelTable(Workflow& w, std::uint8_t letter) {
  const image::ModelFamily* family = image::FindModelFamily(letter);
  if (family == nullptr) {
    w.window.Show(Message::kUnsupportedModel);
    return false;
  }
  image::UpdateParameters& p = w.image.params;
  if (!family->sizedByImage) {
    p.start = family->start;
    p.total = family->total;
    p.chunk = family->chunk;
    return true;
  }

  const bool read = commands::ReadFlashSize(w.t);
  if (read)
    p.flashSize = Be32(w.t.DataBuffer, 0);
  if (!read || p.flashSize != image::kTwoMiBFlash) {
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
  p.chunk = family->chunk;
  return true;
}

}  // namespace update
