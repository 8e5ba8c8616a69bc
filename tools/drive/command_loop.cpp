#include "tools/drive/command_loop.h"

#include <algorithm>
#include <utility>

#include "scsi/opcodes.h"
#include "scsi/sense.h"

namespace drive_server {
namespace {

using aspi::sim::Direction;
using aspi::sim::Sense;

// The most one endpoint read or write moves: a multiple of every bulk packet size, so that
// only the last piece of a transfer can be short.
constexpr std::size_t kPieceBytes = 64 * 1024;

}  // namespace

CommandLoop::CommandLoop(BulkPipe& pipe, CommandAnswerer& drive, std::span<std::uint8_t> staging)
    : pipe_(pipe), drive_(drive), staging_(staging) {}

bool CommandLoop::ServeOne() {
  const std::optional<std::size_t> got = pipe_.Receive(wrapper_);
  if (pipe_.Stopping()) {
    return false;
  }
  if (!got) {
    return true;  // a reset between commands: the next wrapper follows it
  }
  // Taken once the wrapper is in: a reset before it arrived belongs to an earlier command.
  const std::uint64_t resets = pipe_.Resets();
  const std::optional<CommandWrapper> wrapper =
      ParseCommandWrapper(std::span<const std::uint8_t>(wrapper_).first(*got));
  if (!wrapper) {
    // The transport has no answer for a wrapper it cannot read: both pipes stall until the
    // host resets the function.
    pipe_.Halt();
    pipe_.AwaitReset(resets);
    return !pipe_.Stopping();
  }
  const std::optional<Status> status = Serve(*wrapper, resets);
  if (!status || pipe_.Resets() != resets) {
    ++dropped_;
    return !pipe_.Stopping();
  }
  if (!pipe_.Send(StatusWrapper(wrapper->tag, status->residue, status->status))) {
    ++dropped_;
  }
  return !pipe_.Stopping();
}

std::optional<CommandLoop::Status> CommandLoop::Serve(const CommandWrapper& wrapper,
                                                      std::uint64_t resets) {
  const std::optional<Sense> pending = std::exchange(pendingSense_, std::nullopt);
  if (pending && wrapper.block[0] == scsi::kRequestSense && wrapper.dataIn) {
    pendingSense_ = pending;
    return AnswerSense(wrapper);
  }
  if (wrapper.length > staging_.size()) {
    return Refuse(wrapper);
  }
  const Direction direction = wrapper.length == 0 ? Direction::None
                              : wrapper.dataIn    ? Direction::In
                                                  : Direction::Out;
  std::span<std::uint8_t> data = staging_.first(wrapper.length);
  if (direction == Direction::Out) {
    std::size_t received = 0;
    if (!ReceiveData(data, received)) {
      return std::nullopt;
    }
    data = data.first(received);
  }
  const RingReply reply = drive_.Answer(wrapper.Block(), direction, data);
  if (reply.never) {
    // The drive keeps the command: only a reset of the function ends the wait for it.
    pipe_.AwaitReset(resets);
    return std::nullopt;
  }
  if (pipe_.Resets() != resets) {
    return std::nullopt;  // the host has let go of this command while the drive worked on it
  }
  const std::uint32_t moved = std::min(reply.moved, static_cast<std::uint32_t>(data.size()));
  if (direction == Direction::In && !SendData(data.first(moved), wrapper.length)) {
    return std::nullopt;
  }
  Status status;
  status.residue = wrapper.length - (direction == Direction::None ? 0 : moved);
  if (reply.scsiStatus != kStatusGood) {
    status.status = WrapperStatus::Failed;
    pendingSense_ = Sense{reply.senseKey, reply.asc, reply.ascq};
  }
  return status;
}

// The sense the failed command left, as the host's REQUEST SENSE asks for it; it stays
// pending until the next command, so a host that asks twice hears the same.
std::optional<CommandLoop::Status> CommandLoop::AnswerSense(const CommandWrapper& wrapper) {
  const std::array<std::uint8_t, scsi::kFixedSenseBytes> sense = scsi::FixedSense(*pendingSense_);
  const std::uint32_t moved = std::min(wrapper.length, static_cast<std::uint32_t>(sense.size()));
  if (!SendData(std::span<const std::uint8_t>(sense).first(moved), wrapper.length)) {
    return std::nullopt;
  }
  return Status{WrapperStatus::Passed, wrapper.length - moved};
}

// A transfer longer than the staging room: a data-out is still read whole, so that the next
// wrapper is where the host sends it, and nothing of it reaches the drive.
std::optional<CommandLoop::Status> CommandLoop::Refuse(const CommandWrapper& wrapper) {
  if (wrapper.dataIn) {
    if (!SendData({}, wrapper.length)) {
      return std::nullopt;
    }
  } else {
    for (std::size_t left = wrapper.length; left != 0;) {
      std::size_t received = 0;
      const std::span<std::uint8_t> piece = staging_.first(std::min(left, staging_.size()));
      if (!ReceiveData(piece, received)) {
        return std::nullopt;
      }
      if (received < piece.size()) {
        break;
      }
      left -= received;
    }
  }
  pendingSense_ = scsi::kInvalidFieldInCdb;
  return Status{WrapperStatus::Failed, wrapper.length};
}

// Reads the data-out piece by piece until it is whole or the host ends it short.
bool CommandLoop::ReceiveData(std::span<std::uint8_t> into, std::size_t& received) {
  received = 0;
  while (received < into.size()) {
    const std::size_t piece = std::min(into.size() - received, kPieceBytes);
    const std::optional<std::size_t> got = pipe_.Receive(into.subspan(received, piece));
    if (!got) {
      return false;
    }
    received += std::min(*got, piece);
    if (*got < piece) {
      break;
    }
  }
  return true;
}

// Sends a data-in; one shorter than the host expects ends with a short packet, a zero-length
// one where its length is a whole number of packets.
bool CommandLoop::SendData(std::span<const std::uint8_t> bytes, std::uint32_t expected) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const std::size_t piece = std::min(bytes.size() - sent, kPieceBytes);
    if (!pipe_.Send(bytes.subspan(sent, piece))) {
      return false;
    }
    sent += piece;
  }
  const std::uint32_t packet = std::max<std::uint32_t>(pipe_.PacketSize(), 1);
  if (bytes.size() < expected && bytes.size() % packet == 0) {
    return pipe_.Send({});
  }
  return true;
}

}  // namespace drive_server
