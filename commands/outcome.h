// What a command's call came to, as a value: the drive's reply when it answered, its sense when
// it ended with a check condition, or how else it ended. The wrappers return one; nothing above
// commands/ reads the transport after a call. It holds its own copy of what it needs (no
// allocation).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "scsi/sense.h"
#include "transport/transport.h"

namespace commands {

using transport::Ending;

// For a command that returns no bytes.
struct NoReply {};

template <typename Reply = NoReply>
class Outcome {
 public:
  // How the call ended, with the request's sense bytes as they stand after it.
  Outcome(Ending ending, const std::array<std::uint8_t, transport::kSenseLength>& sense)
      : ending_(ending), keyByte_(sense[2]), asc_(sense[12]), ascq_(sense[13]) {}
  // An answered call and its reply.
  Outcome(Ending ending, Reply reply) : ending_(ending), reply_(std::move(reply)) {}
  // A call that never left: no manager, or what it asked does not fit the buffer.
  static Outcome NotSent() {
    return Outcome(Ending::kTransportError, std::array<std::uint8_t, transport::kSenseLength>{});
  }

  Ending ending() const { return ending_; }
  // The drive answered (a short data-in too: what did not come reads as the fill).
  bool Answered() const { return transport::Answered(ending_); }
  explicit operator bool() const { return Answered(); }
  bool has_value() const { return Answered() && reply_.has_value(); }
  const Reply& operator*() const { return *reply_; }
  const Reply* operator->() const { return &*reply_; }
  // The reply, when there is one; for code that keeps it beside other values.
  operator std::optional<Reply>() const { return reply_; }

  // The sense code (key in the low four bits of byte 2, ASC, ASCQ) and byte 2 whole (the key
  // with the flag bits above it). The drive's for a check condition. A manager that failed the
  // request without sense leaves the bytes that the request held from the command before; an
  // answered call has none.
  scsi::SenseCode Sense() const {
    return {static_cast<std::uint8_t>(keyByte_ & 0x0F), asc_, ascq_};
  }
  std::uint8_t SenseKeyByte() const { return keyByte_; }

 private:
  Ending ending_ = Ending::kTransportError;
  std::uint8_t keyByte_ = 0;
  std::uint8_t asc_ = 0;
  std::uint8_t ascq_ = 0;
  std::optional<Reply> reply_;
};

}  // namespace commands
