#include "aspi/core/results.h"

#include <algorithm>
#include <array>

namespace aspi::core {
namespace {

// SCSI status bytes.
constexpr std::uint8_t kStatusGood = 0x00;

// Sense data formats beside the fixed one: descriptor (current, deferred).
constexpr std::uint8_t kResponseCodeMask = 0x7F;
constexpr std::uint8_t kDescriptorCurrent = 0x72;
constexpr std::uint8_t kDescriptorDeferred = 0x73;

static_assert(kSenseBytes == scsi::kFixedSenseBytes);

}  // namespace

Shortfall ShortfallOf(Direction direction, std::size_t length, std::size_t moved) {
  if (moved >= length) {
    return Shortfall::None;
  }
  switch (direction) {
    case Direction::In:
      return Shortfall::DataIn;
    case Direction::Out:
      return Shortfall::DataOut;
    case Direction::None:
      break;
  }
  return Shortfall::None;
}

CommandResult DeviceResult(std::uint8_t scsiStatus, bool senseReturned, Shortfall shortfall) {
  switch (scsiStatus) {
    case kStatusGood:
      switch (shortfall) {
        case Shortfall::DataOut:
          // A drive that kept part of a data-out did not take what was sent: never a success.
          return Failed(Category::HostError, HASTAT_DO_DU);
        case Shortfall::DataIn:
          // A shorter answer is often the device's whole answer (an allocation length larger
          // than the reply): still a success, flagged for the callers that need every byte.
          return {Category::Good, SS_COMP, HASTAT_DO_DU, kStatusGood, false};
        case Shortfall::None:
          break;
      }
      return {Category::Good, SS_COMP, HASTAT_OK, kStatusGood, false};
    case scsi::kCheckCondition:
      if (!senseReturned) {
        return Failed(Category::DeviceStatus, HASTAT_REQUEST_SENSE_FAILED, scsi::kCheckCondition);
      }
      return {Category::CheckCondition, SS_ERR, HASTAT_OK, scsi::kCheckCondition, true};
    default:
      return Failed(Category::DeviceStatus, HASTAT_OK, scsiStatus);
  }
}

std::size_t TransferredBytes(std::size_t length, std::int32_t resid) {
  if (resid <= 0) {
    return length;
  }
  return length - std::min(length, static_cast<std::size_t>(resid));
}

void ZeroPastTransferred(std::span<std::uint8_t> data, std::size_t moved) {
  std::fill(data.begin() + static_cast<std::ptrdiff_t>(std::min(moved, data.size())), data.end(),
            0);
}

std::size_t CopySense(std::span<const std::uint8_t> sense, std::span<std::uint8_t> area) {
  if (sense.empty() || area.empty()) {
    return 0;
  }
  const std::uint8_t code = sense[0] & kResponseCodeMask;
  if (code != kDescriptorCurrent && code != kDescriptorDeferred) {
    const std::size_t count = std::min(sense.size(), area.size());
    std::copy_n(sense.begin(), count, area.begin());
    return count;
  }
  // Descriptor format keeps key, code and qualifier in bytes 1 to 3.
  const auto byte = [&](std::size_t i) { return sense.size() > i ? sense[i] : std::uint8_t{0}; };
  const auto fixed = scsi::FixedSense({static_cast<std::uint8_t>(byte(1) & 0x0F), byte(2), byte(3)},
                                      code == kDescriptorDeferred);
  const std::size_t count = std::min(fixed.size(), area.size());
  std::copy_n(fixed.begin(), count, area.begin());
  return count;
}

std::uint8_t WriteResult(SRB_ExecSCSICmd& request, const CommandResult& result,
                         std::span<const std::uint8_t> sense) {
  request.SRB_HaStat = result.haStat;
  request.SRB_TargStat = result.targStat;
  if (result.withSense) {
    CopySense(sense, SenseAreaOf(request));
  }
  return result.status;
}

}  // namespace aspi::core
