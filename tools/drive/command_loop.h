// The bulk-only command loop of one served drive: a command wrapper in, the data phase, a
// status wrapper out, with the residue the drive left in either direction. The host's own
// REQUEST SENSE after a failed command is answered here from the sense that command left,
// and never reaches the drive or its trace. A reset of the function (the host's port reset,
// its bulk-only reset, an unplug) drops the command in hand: nothing more of it goes out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "aspi/sim/types.h"
#include "tools/drive/bulk_only.h"
#include "tools/drive/ring.h"

namespace drive_server {

// The two bulk endpoints of the function, and the resets that end whatever is in hand.
class BulkPipe {
 public:
  virtual ~BulkPipe() = default;
  // Reads what the host sends, at most into.size() bytes: the count, fewer where the host ended
  // the transfer with a short packet; null once a reset or the end of the run cut it off.
  virtual std::optional<std::size_t> Receive(std::span<std::uint8_t> into) = 0;
  // Sends bytes to the host; an empty span sends a zero-length packet. False when cut off.
  virtual bool Send(std::span<const std::uint8_t> bytes) = 0;
  // The bulk-in packet size at the speed the host runs the function at.
  virtual std::uint32_t PacketSize() const = 0;
  // Stalls both endpoints, as after a wrapper that makes no sense; the host's reset recovery
  // clears them.
  virtual void Halt() = 0;
  // Counts the resets of the function.
  virtual std::uint64_t Resets() const = 0;
  // Returns once Resets() is past `seen`, or the run ends.
  virtual void AwaitReset(std::uint64_t seen) = 0;
  virtual bool Stopping() const = 0;
};

// What the loop needs of the drive behind it: one command answered (the drive model, the
// bus's faults, the command's time and the trace line), or left unanswered (reply.never).
class CommandAnswerer {
 public:
  virtual ~CommandAnswerer() = default;
  virtual RingReply Answer(std::span<const std::uint8_t> block, aspi::sim::Direction direction,
                           std::span<std::uint8_t> data) = 0;
};

class CommandLoop {
 public:
  // `staging` holds one command's data and bounds the longest transfer served: a longer one
  // is read whole (a data-out) or answered empty (a data-in) and fails with 5/24/00.
  CommandLoop(BulkPipe& pipe, CommandAnswerer& drive, std::span<std::uint8_t> staging);

  // One command from its wrapper to its status wrapper, or until a reset drops it. False once
  // the run is ending.
  bool ServeOne();

  // Commands a reset dropped before their status went out (the drive left unanswered ones
  // among them).
  std::uint32_t Dropped() const { return dropped_; }

 private:
  struct Status {
    WrapperStatus status = WrapperStatus::Passed;
    std::uint32_t residue = 0;
  };

  std::optional<Status> Serve(const CommandWrapper& wrapper, std::uint64_t resets);
  std::optional<Status> AnswerSense(const CommandWrapper& wrapper);
  std::optional<Status> Refuse(const CommandWrapper& wrapper);
  bool ReceiveData(std::span<std::uint8_t> into, std::size_t& received);
  bool SendData(std::span<const std::uint8_t> bytes, std::uint32_t expected);

  BulkPipe& pipe_;
  CommandAnswerer& drive_;
  std::span<std::uint8_t> staging_;
  // Room for the largest packet a wrapper could arrive in: a longer one is not a wrapper, and
  // a read of less than a packet would leave its rest for the next read.
  std::array<std::uint8_t, 1024> wrapper_{};
  // What the last command failed with, until the next command.
  std::optional<aspi::sim::Sense> pendingSense_;
  std::uint32_t dropped_ = 0;
};

}  // namespace drive_server
