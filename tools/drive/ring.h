// The command ring of a TCM-User backstore, walked over the memory the kernel shares with us:
// a mailbox at offset 0, the ring of command entries, and the data area the entries' iovecs
// point into (as offsets from the start of the shared memory). Every offset, length and count
// in that memory comes from outside: an entry that points anywhere outside the shared memory
// is refused, never followed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "scsi/sense.h"

namespace drive_server {

// What one command looks like to whoever answers it.
struct RingRequest {
  // The command block as the kernel passes it: as many bytes as the operation code's group
  // defines (a vendor-specific code gets ten), at most 16.
  std::span<const std::uint8_t> cdb;
  // The whole transfer gathered from the iovecs: the data the initiator sent for a data-out,
  // and room for the answer of a data-in.
  std::span<std::uint8_t> data;
};

struct RingReply {
  std::uint8_t scsiStatus = 0;  // GOOD, or CHECK CONDITION with the sense below
  std::uint8_t senseKey = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  // Whether the command moves data to the initiator, and how many bytes the drive moved either
  // way: fewer than the transfer length are reported to the initiator as a residual.
  bool dataIn = false;
  std::uint32_t moved = 0;
  // No answer at all, now or later: the ring stops here and the kernel's own time-out and
  // abort take over, as with a drive that has stopped answering.
  bool never = false;
};

class RingHandler {
 public:
  virtual ~RingHandler() = default;
  virtual RingReply Handle(const RingRequest& request) = 0;
};

// GOOD; a refusal is scsi::kCheckCondition.
inline constexpr std::uint8_t kStatusGood = 0x00;

class Ring {
 public:
  // `shared` is the whole mapped area; `staging` holds one command's data and bounds the
  // longest transfer served (a longer one is answered 5/24/00, invalid field in CDB).
  Ring(std::span<std::uint8_t> shared, std::span<std::uint8_t> staging);

  // Why the mailbox cannot be served (an unknown version, a ring outside the area); empty
  // when it can.
  std::string Problem() const;

  // Answers every entry between the tail and the head, in order, and moves the tail past
  // them. Returns the number of commands answered; a ring that no longer makes sense stops
  // the walk and leaves its reason in Problem(). Once the handler has left a command
  // unanswered, nothing more is answered.
  std::size_t Serve(RingHandler& handler);

  // Commands in the ring that have not been answered (those behind one the handler left
  // unanswered, and any the kernel has since added).
  std::size_t Unanswered() const;

 private:
  struct Span {
    std::uint64_t offset;
    std::uint64_t length;
  };
  // The most data iovecs one command may name: one per 4 KiB page of the longest transfer the
  // kernel's data area gives a command, with room to spare. A command with more is refused
  // like a transfer longer than the staging room.
  static constexpr std::size_t kMaxIovecs = 1024;

  Span IovAt(std::uint32_t at, std::uint32_t index) const;
  bool Complete(std::uint32_t at, std::uint32_t length, RingHandler& handler);
  std::uint32_t Load32(std::size_t offset) const;
  void Store32(std::size_t offset, std::uint32_t value);
  bool Inside(std::uint64_t offset, std::uint64_t length) const;

  std::span<std::uint8_t> shared_;
  std::span<std::uint8_t> staging_;
  // Where the ring lies, as the mailbox said when we started: read once, since the kernel
  // never moves it and nothing may move it under a walk.
  std::uint32_t ringOffset_ = 0;
  std::uint32_t ringSize_ = 0;
  // One command's iovecs, copied out of the shared memory once and checked there: the kernel's
  // side can change the entry at any moment, and only what was checked is used.
  std::array<Span, kMaxIovecs> iovs_{};
  std::string problem_;
  bool stalled_ = false;
};

}  // namespace drive_server
