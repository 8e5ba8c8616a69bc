// The one seam to the kernel: open a generic device node, pass one command through it, close
// it. The manager runs on the Linux implementation; tests give it their own.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "aspi/core/request.h"

namespace aspi::sg {

// Error value of an open that found something other than a character device at the path.
inline constexpr int kNotADeviceNode = -1;

struct OpenResult {
  int fd = -1;
  int error = 0;  // errno, or kNotADeviceNode
};

using Direction = core::Direction;

// One command as the kernel gets it. Data and sense point into buffers the caller owns.
struct CommandIo {
  std::span<const std::uint8_t> cdb;
  Direction direction = Direction::None;
  std::span<std::uint8_t> data;   // empty when nothing moves
  std::span<std::uint8_t> sense;  // room for the sense bytes
  std::uint32_t timeoutMs = 0;
};

struct IoOutcome {
  int error = 0;  // errno of the ioctl, 0 when the command was carried out
  std::uint8_t scsiStatus = 0;
  std::uint16_t hostStatus = 0;
  std::uint16_t driverStatus = 0;
  std::uint8_t senseWritten = 0;
};

class Passthrough {
 public:
  virtual ~Passthrough() = default;
  // Opens the node read-write and non-blocking, without following a link.
  virtual OpenResult Open(const std::string& path) = 0;
  virtual IoOutcome Execute(int fd, const CommandIo& io) = 0;
  virtual void Close(int fd) = 0;
};

// SG_IO on the kernel's SCSI generic driver.
Passthrough& LinuxPassthrough();

}  // namespace aspi::sg
