// The selected drive's model letter to the upload plan.
#include "image/header.h"
#include "update/judge.h"
#include "update/model_families.h"
#include "update/probe.h"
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

  // A drive whose flash size its checks have read already is not asked again.
  DriveFacts& facts = w.startup.Facts[device];
  if (!facts.flashSize.Asked())
    probe::FlashSize(w.t, device, facts);
  if (facts.flashSize.Answered())
    p.flashSize = *facts.flashSize;
  DriveFacts flash;
  flash.flashSize = facts.flashSize;
  if (Judge(flash, w.image, ModelFamilies()).check == Check::kFlashSize) {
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
