// The one seam to the kernel, one system call per operation: open a generic device node, ask
// which device it belongs to, lock it, submit one command, wait for it, collect its result
// (or all three in one call), close it. The manager runs on the Linux implementation; tests give it
// their own.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "aspi/core/request.h"
#include "aspi/sg/sysfs.h"

namespace aspi::sg {

// Error value of an open that found something other than a character device at the path.
inline constexpr int kNotADeviceNode = -1;

struct OpenResult {
  int fd = -1;
  int error = 0;  // errno, or kNotADeviceNode
};

// The device that an open node belongs to, as the kernel says.
struct Identity {
  int error = 0;  // errno of the query, 0 when the fields below are the kernel's
  ScsiAddress address;
  std::uint8_t type = 0;  // peripheral device type
};

using Direction = core::Direction;

// One command as the kernel gets it. Data and sense point into buffers the caller owns, which
// must stay in place until the result is collected.
struct CommandIo {
  std::span<const std::uint8_t> cdb;
  Direction direction = Direction::None;
  std::span<std::uint8_t> data;   // empty when nothing moves
  std::span<std::uint8_t> sense;  // room for the sense bytes
  std::uint32_t timeoutMs = 0;
};

struct IoOutcome {
  int error = 0;  // errno of the call that failed, 0 when the kernel returned a result
  std::uint8_t scsiStatus = 0;
  std::uint16_t hostStatus = 0;
  std::uint16_t driverStatus = 0;
  std::uint8_t senseWritten = 0;
  // The data length less what moved, as the kernel reports it: outside input, any value.
  std::int32_t resid = 0;
  // The command went to the kernel and its result could not be collected: the node may
  // still hand that result to a later read.
  bool lost = false;
};

class Passthrough {
 public:
  virtual ~Passthrough() = default;
  // Opens the node read-write and non-blocking, without following a link; the open node
  // blocks in reads.
  virtual OpenResult Open(const std::string& path) = 0;
  // The host, channel, target, lun and type of the device behind the node.
  virtual Identity Identify(int fd) = 0;
  // Takes the node's exclusive lock without waiting: 0, or errno (EWOULDBLOCK while another
  // open of the node holds it). Closing the node lets it go.
  virtual int Lock(int fd) = 0;
  // Hands the command to the kernel: 0 once it is submitted, or errno when it is not.
  virtual int Submit(int fd, const CommandIo& io) = 0;
  // Waits without a time limit until the node has a result or has gone: 0, or errno.
  virtual int Wait(int fd) = 0;
  // Takes the result of the command submitted last, waiting for it on a blocking node: 0 and
  // the outcome's result fields, or errno (EAGAIN while there is none yet on a node that
  // does not block).
  virtual int Collect(int fd, IoOutcome& outcome) = 0;
  // Submits the command, waits for it and takes its result in one call: 0 and the outcome's
  // result fields, or errno. A signal during the wait leaves the command running in the
  // kernel without an owner, and the call made again (or restarted by the kernel) sends it
  // once more: only for commands that may reach the drive twice.
  virtual int Exchange(int fd, const CommandIo& io, IoOutcome& outcome) = 0;
  virtual void Close(int fd) = 0;
};

// The kernel's SCSI generic driver, through its asynchronous interface.
Passthrough& LinuxPassthrough();

}  // namespace aspi::sg
