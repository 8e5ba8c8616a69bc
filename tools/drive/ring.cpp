#include "tools/drive/ring.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "tools/drive/tcmu_layout.h"

namespace drive_server {
namespace {

// Command block length by the operation code's group, as the kernel copies it.
constexpr std::array<std::uint8_t, 8> kCdbLengthByGroup = {6, 10, 10, 12, 16, 12, 10, 10};
constexpr std::size_t kMaxCdb = 16;

// An answer of the server itself, for a transfer it has no room for.
constexpr RingReply kTooLong{.scsiStatus = scsi::kCheckCondition,
                             .senseKey = scsi::kInvalidFieldInCdb.key,
                             .asc = scsi::kInvalidFieldInCdb.asc,
                             .ascq = scsi::kInvalidFieldInCdb.ascq};

std::uint64_t Load64(std::span<const std::uint8_t> area, std::size_t offset) {
  std::uint64_t value = 0;
  std::memcpy(&value, area.data() + offset, sizeof value);
  return value;
}

}  // namespace

Ring::Ring(std::span<std::uint8_t> shared, std::span<std::uint8_t> staging)
    : shared_(shared), staging_(staging) {
  if (shared_.size() < kTcmu.mailboxBytes) {
    problem_ = "the shared area is smaller than the mailbox";
  } else if (std::uint16_t version = 0;
             std::memcpy(&version, shared_.data() + kTcmu.mailboxVersion, sizeof version),
             version != kTcmu.version) {
    problem_ =
        "mailbox version " + std::to_string(version) + " is not " + std::to_string(kTcmu.version);
  } else {
    // Read once and kept: the mailbox is shared, and only what was checked is used.
    ringOffset_ = Load32(kTcmu.ringOffset);
    ringSize_ = Load32(kTcmu.ringSize);
    if (!Inside(ringOffset_, ringSize_) || ringSize_ == 0 || ringOffset_ < kTcmu.mailboxBytes) {
      problem_ = "the command ring lies outside the shared area";
    }
  }
}

std::string Ring::Problem() const {
  return problem_;
}

bool Ring::Inside(std::uint64_t offset, std::uint64_t length) const {
  return offset <= shared_.size() && length <= shared_.size() - offset;
}

// The head and the tail are shared with the kernel: loaded and stored whole, in order with the
// entries they guard.
std::uint32_t Ring::Load32(std::size_t offset) const {
  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(shared_.data() + offset))
      .load(std::memory_order_acquire);
}

void Ring::Store32(std::size_t offset, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(shared_.data() + offset))
      .store(value, std::memory_order_release);
}

std::size_t Ring::Serve(RingHandler& handler) {
  if (!problem_.empty() || stalled_) {
    return 0;
  }
  const std::uint32_t ringOffset = ringOffset_;
  const std::uint32_t ringSize = ringSize_;
  std::size_t answered = 0;
  std::uint32_t tail = Load32(kTcmu.tail);
  // However the head moves, one walk takes no more steps than the ring has room for entries;
  // what is left is answered by the next walk.
  for (std::uint32_t steps = 0; steps < ringSize / kTcmu.alignment; ++steps) {
    const std::uint32_t head = Load32(kTcmu.head);
    if (tail == head) {
      break;
    }
    if (head >= ringSize || tail >= ringSize || tail % kTcmu.alignment != 0 ||
        ringSize - tail < kTcmu.headerBytes) {
      problem_ = "the ring's head or tail lies outside it";
      break;
    }
    // The entry's length and operation, read once: the entry is shared memory.
    const std::uint32_t lenOp = Load32(ringOffset + tail + kTcmu.lenOp);
    const std::uint32_t length = lenOp & ~kTcmu.opMask;
    const std::uint32_t op = lenOp & kTcmu.opMask;
    if (length < kTcmu.headerBytes || length % kTcmu.alignment != 0 || length > ringSize - tail) {
      problem_ = "an entry of " + std::to_string(length) + " bytes does not fit the ring";
      break;
    }
    // The entries between the tail and the head fill that stretch exactly: a head inside an
    // entry would have the walk go round the ring, answering old entries again.
    if (length > (head + ringSize - tail) % ringSize) {
      problem_ = "the ring's head lies inside an entry";
      break;
    }
    const std::uint32_t at = ringOffset + tail;
    if (op == kTcmu.opCommand) {
      if (!Complete(at, length, handler)) {
        return answered;
      }
      ++answered;
    } else if (op != kTcmu.opPad && op != kTcmu.opTaskManagement) {
      // A task management notice needs no answer; an operation we do not know is marked so.
      shared_[at + kTcmu.userFlags] |= static_cast<std::uint8_t>(kTcmu.flagUnknownOp);
    }
    tail = (tail + length) % ringSize;
    Store32(kTcmu.tail, tail);
  }
  return answered;
}

std::size_t Ring::Unanswered() const {
  if (!problem_.empty()) {
    return 0;
  }
  const std::uint32_t ringOffset = ringOffset_;
  const std::uint32_t ringSize = ringSize_;
  const std::uint32_t head = Load32(kTcmu.head);
  std::size_t count = 0;
  // Bounded by the most entries the ring can hold, whatever the lengths say.
  for (std::uint32_t at = Load32(kTcmu.tail), steps = 0;
       at != head && at < ringSize && ringSize - at >= kTcmu.headerBytes &&
       steps < ringSize / kTcmu.alignment;
       ++steps) {
    const std::uint32_t lenOp = Load32(ringOffset + at + kTcmu.lenOp);
    const std::uint32_t length = lenOp & ~kTcmu.opMask;
    if (length < kTcmu.headerBytes || length % kTcmu.alignment != 0 || length > ringSize - at) {
      break;
    }
    count += (lenOp & kTcmu.opMask) == kTcmu.opCommand ? 1 : 0;
    at = (at + length) % ringSize;
  }
  return count;
}

Ring::Span Ring::IovAt(std::uint32_t at, std::uint32_t index) const {
  const std::size_t iov = at + kTcmu.iovs + std::size_t{index} * kTcmu.iovBytes;
  return {Load64(shared_, iov + kTcmu.iovBase), Load64(shared_, iov + kTcmu.iovLength)};
}

bool Ring::Complete(std::uint32_t at, std::uint32_t length, RingHandler& handler) {
  const std::size_t responseEnd = kTcmu.sense + kTcmu.senseBytes;
  if (length < responseEnd || length < kTcmu.iovs) {
    problem_ = "a command entry too short for its answer";
    return false;
  }
  const std::uint32_t dataIovs = Load32(at + kTcmu.iovCount);
  const std::uint64_t iovCount =
      std::uint64_t{dataIovs} + Load32(at + kTcmu.bidiCount) + Load32(at + kTcmu.difCount);
  if (iovCount > (length - kTcmu.iovs) / kTcmu.iovBytes) {
    problem_ = "a command entry names more iovecs than it holds";
    return false;
  }
  RingReply reply = kTooLong;
  std::uint64_t total = 0;
  const bool countServed = dataIovs <= iovs_.size();
  if (countServed) {
    for (std::uint32_t i = 0; i < dataIovs; ++i) {
      iovs_[i] = IovAt(at, i);
      if (!Inside(iovs_[i].offset, iovs_[i].length)) {
        problem_ = "an iovec points outside the shared area";
        return false;
      }
      total += iovs_[i].length;
    }
  }
  // The command block: its first byte read once, the length taken from it, and that many
  // bytes copied out.
  const std::uint64_t cdbOffset = Load64(shared_, at + kTcmu.cdbOffset);
  if (!Inside(cdbOffset, 1)) {
    problem_ = "a command block outside the shared area";
    return false;
  }
  const std::uint8_t opcode = shared_[cdbOffset];
  const std::size_t cdbLength = std::min<std::size_t>(kCdbLengthByGroup[opcode >> 5], kMaxCdb);
  if (!Inside(cdbOffset, cdbLength)) {
    problem_ = "a command block outside the shared area";
    return false;
  }
  std::array<std::uint8_t, kMaxCdb> cdb{};
  std::memcpy(cdb.data(), shared_.data() + cdbOffset, cdbLength);
  cdb[0] = opcode;

  if (countServed && total <= staging_.size()) {
    const std::span<std::uint8_t> data = staging_.first(static_cast<std::size_t>(total));
    std::size_t done = 0;
    for (std::uint32_t i = 0; i < dataIovs; ++i) {
      std::memcpy(data.data() + done, shared_.data() + iovs_[i].offset, iovs_[i].length);
      done += iovs_[i].length;
    }
    reply = handler.Handle({std::span<const std::uint8_t>(cdb.data(), cdbLength), data});
    if (reply.never) {
      stalled_ = true;
      return false;
    }
    reply.moved = std::min<std::uint32_t>(reply.moved, static_cast<std::uint32_t>(total));
    // Only the bytes the drive moved go back, iovec by iovec, where the checked iovecs say.
    std::size_t left = reply.dataIn ? reply.moved : 0;
    done = 0;
    for (std::uint32_t i = 0; i < dataIovs && left != 0; ++i) {
      const std::size_t part =
          static_cast<std::size_t>(std::min<std::uint64_t>(iovs_[i].length, left));
      std::memcpy(shared_.data() + iovs_[i].offset, data.data() + done, part);
      done += part;
      left -= part;
    }
  }

  // The answer overlays the request: written only once the iovecs have been used.
  std::memset(shared_.data() + at + kTcmu.status, 0, responseEnd - kTcmu.status);
  shared_[at + kTcmu.status] = reply.scsiStatus;
  if (reply.scsiStatus == scsi::kCheckCondition) {
    const auto sense = scsi::FixedSense({reply.senseKey, reply.asc, reply.ascq});
    std::memcpy(shared_.data() + at + kTcmu.sense, sense.data(),
                std::min<std::size_t>(sense.size(), kTcmu.senseBytes));
  }
  std::uint16_t flags = 0;
  std::memcpy(&flags, shared_.data() + kTcmu.mailboxFlags, sizeof flags);
  if ((flags & kTcmu.capReadLength) != 0) {
    // Fewer bytes than asked: the kernel then reports the rest as residual to the initiator.
    std::memcpy(shared_.data() + at + kTcmu.readLength, &reply.moved, sizeof reply.moved);
    shared_[at + kTcmu.userFlags] |= static_cast<std::uint8_t>(kTcmu.flagReadLength);
  }
  return true;
}

}  // namespace drive_server
