/*
 * Sends one drive read per function and records the result in DriveFacts as an answer or as no
 * answer, leaving the other facts untouched. Checks chains the later reads together. After each
 * read it asks Judge again and stops at the first refusal, relying on Judge to pass over facts
 * still unasked.
 */
#include "update/probe.h"

#include <algorithm>
#include <optional>

#include "commands/commands.h"
#include "update/model_families.h"

namespace update::probe {
namespace {
// The gate reads this much of the block, whatever length the drive's descriptor gives.
constexpr std::uint32_t kGateReadLength = 128;
constexpr std::uint8_t kIdentificationLength = 36;
}  // namespace

void Identification(transport::Transport& t, DeviceIndex device, DriveFacts& facts) {
  const std::optional<commands::InquiryReply> inquiry =
      commands::Inquiry(t, device, kIdentificationLength);
  if (!inquiry) {
    facts.identification = Fact<update::Identification>::NoAnswer();
    return;
  }
  update::Identification id;
  const std::string_view text = inquiry->Identification();
  // Text longer than the 28-byte array is cut to 28, so the length always fits its byte.
  id.length = static_cast<std::uint8_t>(std::min(text.size(), id.text.size()));
  std::copy_n(text.begin(), id.length, id.text.begin());
  id.familyLetter = inquiry->FamilyLetter();
  id.revision = inquiry->Revision();
  facts.identification = Fact<update::Identification>::Answer(id);
}

void ModelLetter(transport::Transport& t, DeviceIndex device, DriveFacts& facts) {
  const std::optional<commands::DriveInfoReply> info = commands::ReadDriveInfo(t, device);
  facts.modelLetter =
      info ? Fact<std::uint8_t>::Answer(info->ModelLetter()) : Fact<std::uint8_t>::NoAnswer();
}

void Descriptor(transport::Transport& t, DeviceIndex device, DriveFacts& facts) {
  const std::optional<commands::DescriptorReply> d = commands::ReadVendorDescriptor(t, device);
  facts.descriptor = d ? Fact<update::Descriptor>::Answer({d->RegionAreaOffset(), d->BlockLength()})
                       : Fact<update::Descriptor>::NoAnswer();
}

void VendorBlock(transport::Transport& t, DeviceIndex device, std::uint16_t length,
                 DriveFacts& facts) {
  // Only the answer counts: none of the block's bytes is needed here.
  facts.vendorBlock = commands::ReadVendorBlock(t, device, length, commands::kVendorBlock)
                          ? Fact<Answered>::Answer({})
                          : Fact<Answered>::NoAnswer();
}

void FlashSize(transport::Transport& t, DeviceIndex device, DriveFacts& facts) {
  const std::optional<commands::FlashSizeReply> size = commands::ReadFlashSize(t, device);
  facts.flashSize =
      size ? Fact<std::uint32_t>::Answer(size->FlashSize()) : Fact<std::uint32_t>::NoAnswer();
}

void Gate(transport::Transport& t, DeviceIndex device, DriveFacts& facts) {
  const std::optional<commands::VendorBlockReply> block =
      commands::ReadVendorBlock(t, device, kGateReadLength, commands::kVendorBlock);
  // A reply that yields no gate character counts as no answer, the same as no reply at all.
  const std::optional<std::uint8_t> character = block ? block->GateCharacter() : std::nullopt;
  facts.gate = Fact<std::uint8_t>::Of(character);
}

void Regions(transport::Transport& t, DeviceIndex device, DriveFacts& facts) {
  // Without an answered descriptor the length is 0. A length short of the pairs' end sends nothing
  // and leaves the pairs empty, which Of records as no answer.
  const std::uint16_t length = facts.descriptor.Answered() ? facts.descriptor->blockLength : 0;
  std::optional<commands::RegionPairs> pairs;
  if (length >= commands::VendorBlockReply::kRegionPairsEnd) {
    const std::optional<commands::VendorBlockReply> block =
        commands::ReadVendorBlock(t, device, length, commands::kVendorBlock);
    pairs = block ? block->DriveRegionPairs() : std::nullopt;
  }
  facts.regions = Fact<commands::RegionPairs>::Of(pairs);
}

void Checks(transport::Transport& t, DeviceIndex device, std::uint16_t runBlockLength,
            const image::ImageState& image, DriveFacts& facts) {
  // Judge is asked afresh after each read, so a check that refuses stops every read after it.
  const auto refused = [&] { return !Judge(facts, image, ModelFamilies()).Takes(); };
  // A drive of another model, a busy or silent one, or one already refused gets no reads here.
  if (refused())
    return;
  // A fact already read earlier in the same step is not sent again.
  if (!facts.vendorBlock.Asked()) {
    VendorBlock(t, device, runBlockLength, facts);
    if (refused())
      return;
  }
  if (!facts.flashSize.Asked() && NeedsFlashSize(image, ModelFamilies())) {
    FlashSize(t, device, facts);
    if (refused())
      return;
  }
  if (!facts.regions.Asked() && NeedsRegions(image, ModelFamilies())) {
    Regions(t, device, facts);
    if (refused())
      return;
  }
  // The last read; its verdict is left to the caller's own Judge.
  if (!facts.gate.Asked())
    Gate(t, device, facts);
}

}  // namespace update::probe
