// What Update would do to each CD-class device, found with the reads and checks that Update
// itself makes and nothing that writes: for a console's listing of many machines' drives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "transport/transport.h"
#include "update/judge.h"
#include "update/upload_plan.h"

namespace update {

struct DriveListing {
  // Where it is: adapter and target, or for a drive another program holds the manager's name
  // for it (`where`, with adapter and target unused).
  std::uint8_t adapter = 0;
  std::uint8_t target = 0;
  std::string where;
  // As it identifies: vendor (8), product (16) and revision (4), blanks kept.
  std::string vendor;
  std::string product;
  std::string revision;
  // Its model letter, when it answered the vendor's drive-information read.
  std::uint8_t modelLetter = 0;
  bool thisModel = false;
  Verdict verdict = Verdict::kNotThisModel;
  // For kCheckFailed and kBusy: why, in a sentence.
  std::string reason;
};

// Every device the transport found, in its table's order, then those its manager found held by
// another program, each judged as the console's Update judges it: with the reads start-up
// makes and the checks of every candidate, the block read with the length of the last drive of
// the image's model among them. The manager must be loaded.
std::vector<DriveListing> TakeInventory(transport::Transport& t, const image::ImageState& image);
// The drives the manager found held by another program, as the transport read them at load.
std::vector<DriveListing> HeldDrives(const transport::Transport& t, const image::ImageState& image);

// What the upload of a drive of this model letter would send under the plan, in a sentence:
// which bytes of which slot, in what chunks, and the command that ends it. Empty when the
// letter has no family.
std::string DescribeUpload(std::uint8_t letter, const UploadPlan& plan);

}  // namespace update
