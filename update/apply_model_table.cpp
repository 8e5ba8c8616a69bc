// The selected drive's model letter to the upload plan.
#include <optional>

#include "commands/commands.h"
#include "image/header.h"
#include "update/model_families.h"
#include "update/workflow.h"

namespace update {

std::uint8_t ImageModeFor(const ModelFamily& family, const image::ImageState& image) {
  return family.sizedByImage && image::IsSigned(image) ? 2 : 1;
}

bool ApplyModelTable(Workflow& w, DeviceIndex device, std::uint8_t letter) {
  const ModelFamily* family = FindModelFamily(letter);
  if (family == nullptr) {
    w.window.Show(Message::kUnsupportedModel);
    return false;
  }
  UploadPlan& plan = w.startup.Plan;
  UpdateParameters& p = plan.params;
  const UpdateParameters& row = family->parameters;
  if (!family->sizedByImage) {
    p.start = row.start;
    p.total = row.total;
    p.chunk = row.chunk;
    return true;
  }

  const std::optional<commands::FlashSizeReply> size = commands::ReadFlashSize(w.t, device);
  if (size)
    p.flashSize = size->FlashSize();
  if (!size || p.flashSize != kTwoMiBFlash) {
    w.window.Show(Message::kIncompatible);
    w.window.QuitApplication();
    return false;
  }
  plan.imageMode = ImageModeFor(*family, w.image);
  p.start = 0;
  plan.imageLength = image::PayloadLength(w.image, image::Slot::B);
  // The header's length is taken as it reads; 32-bit wrap-around as the field allows.
  p.total = plan.imageLength + static_cast<std::uint32_t>(image::kHeaderSize);
  p.chunk = row.chunk;
  return true;
}

}  // namespace update
