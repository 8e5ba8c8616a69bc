#include "aspi/sg/status.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace aspi::sg {

using namespace core;

namespace {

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

}  // namespace

core::CommandResult MapResult(const PassthroughResult& result) {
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
  return DeviceResult(result.scsiStatus, !result.sense.empty(), result.shortfall);
}

}  // namespace aspi::sg
