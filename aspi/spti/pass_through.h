// One command through the storage driver's pass-through, with the data moved straight
// between the device and the request's buffer, or through an aligned buffer of the manager's
// own where the adapter needs an alignment that the request's buffer does not have. The
// command goes to the driver once; what came back is read within the lengths that were sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "aspi/core/numbering.h"
#include "aspi/core/results.h"
#include "aspi/core/system_parts.h"
#include "aspi/spti/device_io.h"
#include "aspi/spti/ioctl.h"

namespace aspi::spti {

// The largest transfer of one request, and the widest alignment the manager's own buffer
// offers; an adapter that asks for more gets the buffer at this alignment.
inline constexpr std::uint32_t kMaxTransfer = 64 * 1024;
inline constexpr std::size_t kWidestAlignment = 4096;

struct CommandOutcome {
  std::uint32_t error = 0;  // the system's error number; 0 when the driver answered
  std::uint8_t scsiStatus = 0;
  std::size_t moved = 0;                     // bytes of data that moved, at most the request's
  std::span<const std::uint8_t> sense = {};  // the sense bytes the driver wrote
};

// Where the command goes.
struct Target {
  DeviceHandle handle = nullptr;
  core::DeviceAddress address;
  std::uint32_t alignmentMask = 0;
};

class PassThrough {
 public:
  PassThrough();

  // Sends the command (checked by the core: its lengths fit) and reads the answer; of a
  // data-in, the bytes that moved reach the command's buffer.
  CommandOutcome Send(DeviceIo& io, const Target& target, const core::SystemCommand& command);

 private:
  std::span<std::uint8_t> Aligned(std::size_t length);

  PassThroughWithSense record_{};
  // Made once: no allocation per command.
  std::unique_ptr<std::uint8_t[]> own_;
};

// The ASPI result of an outcome. Errors the system gives for a command are read before the
// status byte: a time-out, a reset, an adapter failure, a device that has gone.
core::CommandResult MapOutcome(const CommandOutcome& outcome, core::Shortfall shortfall);

// Whether the error says the device has gone: its handle is of no further use.
bool DeviceGone(std::uint32_t error);

}  // namespace aspi::spti
