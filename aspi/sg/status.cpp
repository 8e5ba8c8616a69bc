#include "aspi/sg/status.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "aspi/abi.h"

namespace aspi::sg {
namespace {

// Host adapter status of the ASPI records.
constexpr std::uint8_t HASTAT_OK = 0x00;
constexpr std::uint8_t HASTAT_COMMAND_TIMEOUT = 0x0B;
constexpr std::uint8_t HASTAT_BUS_RESET = 0x0E;
constexpr std::uint8_t HASTAT_PARITY_ERROR = 0x0F;
constexpr std::uint8_t HASTAT_REQUEST_SENSE_FAILED = 0x10;
constexpr std::uint8_t HASTAT_SEL_TO = 0x11;
constexpr std::uint8_t HASTAT_DO_DU = 0x12;
constexpr std::uint8_t HASTAT_PHASE_ERR = 0x14;

// The kernel's host byte.
constexpr std::uint16_t DID_OK = 0x00;
constexpr std::uint16_t DID_NO_CONNECT = 0x01;
constexpr std::uint16_t DID_TIME_OUT = 0x03;
constexpr std::uint16_t DID_BAD_TARGET = 0x04;
constexpr std::uint16_t DID_ABORT = 0x05;
constexpr std::uint16_t DID_PARITY = 0x06;
constexpr std::uint16_t DID_RESET = 0x08;

// The kernel's driver byte: a code in the low nibble and a flag saying sense is present.
constexpr std::uint16_t kDriverCodeMask = 0x07;
constexpr std::uint16_t DRIVER_TIMEOUT = 0x06;

// SCSI status bytes.
constexpr std::uint8_t kStatusGood = 0x00;
constexpr std::uint8_t kStatusCheckCondition = 0x02;

struct HostRow {
  std::uint16_t hostStatus;
  Category category;
  std::uint8_t haStat;
};

// Any host status not listed is an adapter failure of no particular kind.
constexpr std::array<HostRow, 6> kHostTable = {{
    {DID_NO_CONNECT, Category::HostError, HASTAT_SEL_TO},
    {DID_BAD_TARGET, Category::HostError, HASTAT_SEL_TO},
    {DID_TIME_OUT, Category::TimedOut, HASTAT_COMMAND_TIMEOUT},
    {DID_ABORT, Category::TimedOut, HASTAT_COMMAND_TIMEOUT},
    {DID_PARITY, Category::HostError, HASTAT_PARITY_ERROR},
    {DID_RESET, Category::HostError, HASTAT_BUS_RESET},
}};

Completion Failed(Category category, std::uint8_t haStat, std::uint8_t targStat = 0) {
  return {category, SS_ERR, haStat, targStat, false};
}

struct ErrorRow {
  int error;
  std::uint8_t haStat;
};

// A node that has gone took its device with it: the kernel removed the device, as it does
// when a drive resets, and the command may have reached it. Any other error fails the command
// with no adapter status.
constexpr std::array<ErrorRow, 1> kErrorTable = {{
    {ENODEV, HASTAT_BUS_RESET},
}};

// Sense data formats: fixed (current, deferred) and descriptor (current, deferred).
constexpr std::uint8_t kResponseCodeMask = 0x7F;
constexpr std::uint8_t kFixedCurrent = 0x70;
constexpr std::uint8_t kDescriptorCurrent = 0x72;
constexpr std::uint8_t kDescriptorDeferred = 0x73;
constexpr std::size_t kFixedLength = 18;
constexpr std::uint8_t kFixedAdditionalLength = kFixedLength - 8;

}  // namespace

Completion MapResult(const PassthroughResult& result) {
  if (result.error != 0) {
    const auto row = std::find_if(kErrorTable.begin(), kErrorTable.end(),
                                  [&](const ErrorRow& r) { return r.error == result.error; });
    return Failed(Category::SystemError, row == kErrorTable.end() ? HASTAT_OK : row->haStat);
  }
  if (result.hostStatus != DID_OK) {
    const auto row = std::find_if(kHostTable.begin(), kHostTable.end(), [&](const HostRow& r) {
      return r.hostStatus == result.hostStatus;
    });
    return row == kHostTable.end() ? Failed(Category::HostError, HASTAT_PHASE_ERR)
                                   : Failed(row->category, row->haStat);
  }
  const std::uint16_t driverCode = result.driverStatus & kDriverCodeMask;
  if (driverCode == DRIVER_TIMEOUT) {
    return Failed(Category::TimedOut, HASTAT_COMMAND_TIMEOUT);
  }
  if (driverCode != 0) {
    return Failed(Category::HostError, HASTAT_PHASE_ERR);
  }
  switch (result.scsiStatus) {
    case kStatusGood:
      // A drive that kept part of a data-out did not take what was sent: never a success.
      if (result.shortDataOut) {
        return Failed(Category::HostError, HASTAT_DO_DU);
      }
      return {Category::Good, SS_COMP, HASTAT_OK, kStatusGood, false};
    case kStatusCheckCondition:
      if (result.sense.empty()) {
        return Failed(Category::DeviceStatus, HASTAT_REQUEST_SENSE_FAILED, kStatusCheckCondition);
      }
      return {Category::CheckCondition, SS_ERR, HASTAT_OK, kStatusCheckCondition, true};
    default:
      return Failed(Category::DeviceStatus, HASTAT_OK, result.scsiStatus);
  }
}

std::size_t TransferredBytes(std::size_t length, std::int32_t resid) {
  if (resid <= 0) {
    return length;
  }
  return length - std::min(length, static_cast<std::size_t>(resid));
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
  std::array<std::uint8_t, kFixedLength> fixed{};
  fixed[0] = static_cast<std::uint8_t>(kFixedCurrent + (code - kDescriptorCurrent));
  fixed[2] = sense.size() > 1 ? (sense[1] & 0x0F) : 0;
  fixed[7] = kFixedAdditionalLength;
  fixed[12] = sense.size() > 2 ? sense[2] : 0;
  fixed[13] = sense.size() > 3 ? sense[3] : 0;
  const std::size_t count = std::min(fixed.size(), area.size());
  std::copy_n(fixed.begin(), count, area.begin());
  return count;
}

}  // namespace aspi::sg
