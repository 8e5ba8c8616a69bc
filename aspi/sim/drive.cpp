// The drive's side of the wire. Which command a block is, and which way its data moves, come
// from the system's command list; the drive keeps one rule per command of that list (its
// handler, its policy and the shape its block must have). The dispatcher applies a rule's
// policy once, in a fixed order (a drive that no longer answers, pending unit attention,
// readiness, the shape of the block), and then runs its handler, which ends in ok, error or
// reply.
#include "aspi/sim/drive.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "scsi/commands.h"
#include "scsi/opcodes.h"

namespace aspi::sim {
namespace {

// FindProfile matches the config-file verbs in this table, and ProfileOf falls back to its first
// row.
constexpr std::array<DriveProfile, 3> kProfiles{{
    {DriveKind::Vyk, "vyk", DTYPE_CDROM, true, true},
    {DriveKind::OtherCd, "cd", DTYPE_CDROM, true, false},
    {DriveKind::Disk, "disk", DTYPE_DASD, false, false},
}};

// Every command block the drive accepts is 12 bytes; FitsShape refuses any other length.
constexpr std::size_t kBlockSize = 12;
constexpr std::size_t kDriveInfoBytes = 84;
constexpr std::size_t kFlashSizeBytes = 4;
constexpr std::size_t kDescriptorBytes = 50;
constexpr std::size_t kRegionOffsetByte = 39;
constexpr std::size_t kBlockLengthByte = 46;
constexpr std::size_t kRegionCharacterByte = 7;
constexpr std::size_t kRegionPairsByte = 122;
// Block 7 is at least 128 bytes so that the six region pairs at bytes 122 to 127 always fit,
// however short vendorBlockLength is.
constexpr std::size_t kMinBlock7 = 128;
constexpr char kRevisionMark[] = "FWREV=";
constexpr std::size_t kRevisionMarkBytes = sizeof kRevisionMark - 1;
// FlashRevision looks for the mark from 0x2000 up to 0x10000, or up to the end of a smaller flash.
constexpr std::size_t kRevisionSearchFrom = 0x2000;
constexpr std::size_t kRevisionSearchEnd = 0x10000;

// Policy flags of a rule.
enum Flag : std::uint8_t {
  // Commands without kAllowUnitAttention each use up one pending unit attention and fail.
  kAllowUnitAttention = 1 << 0,  // runs while a unit attention is pending
  kNeedsMedium = 1 << 1,         // fails without a medium
};

// Where a command's transfer length comes from; the request must ask for exactly that.
enum class LengthFrom : std::uint8_t { Nothing, Fixed, Byte, Field16 };

struct Shape {
  Direction direction = Direction::None;
  LengthFrom from = LengthFrom::Nothing;
  std::uint16_t value = 0;  // the fixed length, or the byte offset of the length field
  // Bits of each command block byte that must be zero.
  std::array<std::uint8_t, kBlockSize> reserved{};
};

using Handler = Outcome (*)(Drive&, const Exchange&);

// One command's policy: its handler, its flag bits and the shape its block and transfer must
// match.
struct Rule {
  scsi::Command command = scsi::Command::Count;
  Handler handler = nullptr;
  std::uint8_t flags = 0;
  Shape shape{};
};

struct ReservedBits {
  std::size_t byte;
  std::uint8_t bits;
};

// The rule of one command; its direction is the command list's.
constexpr Rule MakeRule(scsi::Command command, Handler handler, std::uint8_t flags, LengthFrom from,
                        std::uint16_t value, std::initializer_list<std::size_t> zeroBytes,
                        std::initializer_list<ReservedBits> zeroBits = {}) {
  // The direction comes from RowDirection, so the table cannot disagree with the command list.
  // zeroBits are applied after zeroBytes and give exact masks: StartStopUnit's {1, FEh} lets only
  // bit 0 of byte 1 be set.
  Shape shape{RowDirection(command), from, value, {}};
  for (const std::size_t byte : zeroBytes) {
    shape.reserved[byte] = 0xFF;
  }
  for (const ReservedBits& bits : zeroBits) {
    shape.reserved[bits.byte] = bits.bits;
  }
  return {command, handler, flags, shape};
}

// Byte reads one block byte at offset value and Field16 a 16-bit field there; Nothing gives 0, so
// commands without data must carry a zero length. Inquiry with cdb[4] = 36 fits only a 36-byte
// request.
std::uint32_t ExpectedLength(const Shape& shape, const Exchange& e) {
  switch (shape.from) {
    case LengthFrom::Fixed:
      return shape.value;
    case LengthFrom::Byte:
      return e.cdb(shape.value);
    case LengthFrom::Field16:
      return e.Field16(shape.value);
    case LengthFrom::Nothing:
      break;
  }
  return 0;
}

// The block length, the direction and the exact transfer length must all match, and every reserved
// bit must be clear.
bool FitsShape(const Shape& shape, const Exchange& e) {
  if (e.cdbLength() != kBlockSize || e.direction() != shape.direction ||
      e.length() != ExpectedLength(shape, e)) {
    return false;
  }
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    if ((e.cdb(i) & shape.reserved[i]) != 0) {
      return false;
    }
  }
  return true;
}

// Marked as a violation; used for malformed blocks and fields out of range, while state errors
// (not ready, unit attention, no medium, sequence) use a plain Error.
Outcome Violation(Sense sense) {
  Outcome outcome = Exchange::Error(sense);
  outcome.violation = true;
  return outcome;
}

bool InBuffer(const Drive& d, std::uint64_t address, std::uint64_t length) {
  // Summed in 64 bits so that 32-bit values cannot wrap: address FFFFFFF0h plus 20h is 100000010h,
  // not 10h.
  return address + length <= d.state().buffer.size();
}

// Most significant byte first: 012345h with width 3 gives 01 23 45.
void PutBig(std::uint8_t* at, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    at[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  }
}

// Standard commands.

Outcome TestUnitReady(Drive&, const Exchange&) {
  return Exchange::Ok();
}

Outcome Inquiry(Drive& d, const Exchange& e) {
  Identity identity = d.config().identity;
  // Reports the revision held in state, which programming can change, instead of the configured
  // one.
  identity.revision = d.state().revision;
  const auto data = InquiryData(d.profile().deviceType, identity);
  return e.Reply(data, e.cdb(4));
}

// Each call while becomingReady is above zero uses up one try and fails: with becoming-ready=2 the
// first two calls fail and the third goes on to the medium check.
Outcome StartStopUnit(Drive& d, const Exchange&) {
  DriveState& s = d.state();
  if (s.becomingReady > 0) {
    --s.becomingReady;
    return Exchange::Error(sense::kNotReadyBecomingReady);
  }
  if (d.profile().removable && !s.mediumPresent) {
    return Exchange::Error(sense::kMediumNotPresent);
  }
  return Exchange::Ok();
}

Outcome PreventAllow(Drive& d, const Exchange& e) {
  // Only bit 0 of byte 4 counts; the shape forces the other bits of that byte to zero.
  d.state().locked = (e.cdb(4) & 0x01) != 0;
  return Exchange::Ok();
}

// The F3h family.

Outcome ReadDriveInfo(Drive& d, const Exchange& e) {
  std::array<std::uint8_t, kDriveInfoBytes> info{};
  // 84 bytes, all zero except the model letter in the first.
  info[0] = d.config().modelLetter;
  return e.Reply(info, e.length());
}

Outcome ReadFlashSize(Drive& d, const Exchange& e) {
  std::array<std::uint8_t, kFlashSizeBytes> size{};
  // The configured size, most significant byte first: 2 MiB gives 00 20 00 00.
  PutBig(size.data(), d.config().flashSize, 4);
  return e.Reply(size, e.length());
}

Outcome ReadVendorDescriptor(Drive& d, const Exchange& e) {
  std::array<std::uint8_t, kDescriptorBytes> descriptor{};
  // The region offset goes out as 3 bytes at byte 39 and the block length as 2 bytes at byte 46 of
  // a 50-byte descriptor.
  PutBig(&descriptor[kRegionOffsetByte], d.config().regionAreaOffset & 0xFFFFFFu, 3);
  PutBig(&descriptor[kBlockLengthByte], d.config().vendorBlockLength, 2);
  return e.Reply(descriptor, e.length());
}

Outcome ReadVendorBlock(Drive& d, const Exchange& e) {
  // Only block kVendorBlock may be read, and for no more bytes than block 7 holds; the reply
  // starts at the block's first byte.
  if (e.Field16(5) != scsi::kVendorBlock || e.length() > d.state().block7.size()) {
    return Violation(sense::kInvalidFieldInCdb);
  }
  return e.Reply(d.state().block7, e.length());
}

Outcome CommitFlash(Drive& d, const Exchange& e) {
  // Copies the buffer range [address, address + length) into flash; a zero length or a range past
  // the buffer is refused, and busyMs reports the programming time.
  const std::uint32_t address = e.Field32(4);
  const std::uint32_t length = e.Field32(8);
  if (length == 0 || !InBuffer(d, address, length)) {
    return Violation(sense::kLbaOutOfRange);
  }
  d.Program(address, length);
  Outcome outcome = Exchange::Ok();
  outcome.busyMs = d.config().programmingMs;
  return outcome;
}

Outcome ReadBufferChunk(Drive& d, const Exchange& e) {
  const std::uint32_t address = e.Field32(4);
  if (!InBuffer(d, address, e.length())) {
    return Violation(sense::kLbaOutOfRange);
  }
  const auto& buffer = d.state().buffer;
  // The shape has already set the length, and InBuffer has bounded the read.
  return e.Reply({buffer.data() + address, e.length()}, e.length());
}

Outcome WriteBufferChunk(Drive& d, const Exchange& e) {
  const std::uint32_t address = e.Field32(4);
  const std::uint32_t length = e.length();
  if (!InBuffer(d, address, length)) {
    return Violation(sense::kLbaOutOfRange);
  }
  DriveState& s = d.state();
  // taken may be less than the length asked for (a partial data-out fault); the range is checked
  // against the full length, but only taken bytes are copied and marked written.
  const std::uint32_t taken = e.taken();
  if (taken != 0) {
    std::memcpy(s.buffer.data() + address, e.data().data(), taken);
    std::fill_n(s.written.begin() + address, taken, true);
    // uploadHigh of 0 means nothing has been uploaded since the last reset, because any write with
    // taken > 0 leaves it above 0. Writes of 100h bytes at 100h and 80h bytes at 0 give low 0 and
    // high 200h, with 80h to FFh never written.
    const bool first = s.uploadHigh == 0;
    s.uploadLow = first ? address : std::min(s.uploadLow, address);
    s.uploadHigh = std::max(s.uploadHigh, address + taken);
  }
  Outcome outcome = Exchange::Ok();
  outcome.transferred = taken;
  return outcome;
}

Outcome FinishFlash(Drive& d, const Exchange&) {
  const DriveState& s = d.state();
  // Finishing before any upload is a sequence error; otherwise the whole span from the lowest to
  // the highest byte written is programmed.
  if (s.uploadHigh == 0) {
    return Exchange::Error(sense::kCommandSequenceError);
  }
  d.Program(s.uploadLow, s.uploadHigh - s.uploadLow);
  Outcome outcome = Exchange::Ok();
  outcome.busyMs = d.config().programmingMs;
  return outcome;
}

using scsi::Command;
using enum LengthFrom;

// In the command list's order.
constexpr std::array<Rule, scsi::kCommandCount> kRules{{
    MakeRule(Command::Inquiry, &Inquiry, kAllowUnitAttention, Byte, 4,
             {1, 2, 3, 5, 6, 7, 8, 9, 10, 11}),
    MakeRule(Command::TestUnitReady, &TestUnitReady, kNeedsMedium, Nothing, 0,
             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
    MakeRule(Command::StartStopUnit, &StartStopUnit, 0, Nothing, 0, {2, 3, 5, 6, 7, 8, 9, 10, 11},
             {{1, 0xFE}, {4, 0x0C}}),
    MakeRule(Command::PreventAllowMediumRemoval, &PreventAllow, 0, Nothing, 0,
             {1, 2, 3, 5, 6, 7, 8, 9, 10, 11}, {{4, 0xFC}}),
    MakeRule(Command::ReadDriveInfo, &ReadDriveInfo, 0, Fixed, kDriveInfoBytes,
             {3, 4, 5, 6, 7, 8, 9, 10, 11}),
    MakeRule(Command::ReadFlashSize, &ReadFlashSize, 0, Fixed, kFlashSizeBytes,
             {3, 4, 5, 6, 7, 8, 9, 10, 11}),
    MakeRule(Command::ReadVendorDescriptor, &ReadVendorDescriptor, 0, Byte, 8,
             {3, 4, 5, 6, 7, 9, 10, 11}),
    MakeRule(Command::ReadVendorBlock, &ReadVendorBlock, 0, Field16, 7, {3, 4, 9, 10, 11}),
    MakeRule(Command::CommitFlash, &CommitFlash, 0, Nothing, 0, {3}),
    MakeRule(Command::ReadBufferChunk, &ReadBufferChunk, 0, Field16, 8, {3, 10, 11}),
    MakeRule(Command::WriteBufferChunk, &WriteBufferChunk, 0, Field16, 8, {3, 10, 11}),
    MakeRule(Command::FinishFlash, &FinishFlash, 0, Nothing, 0, {3, 4, 5, 6, 7, 8, 9, 10, 11}),
}};

// Checked at compile time: row i must be command i and have a handler, so Execute can index kRules
// by the command.
constexpr bool EveryCommandHasItsRule() {
  for (std::size_t i = 0; i < kRules.size(); ++i) {
    if (kRules[i].command != static_cast<Command>(i) || kRules[i].handler == nullptr) {
      return false;
    }
  }
  return true;
}
static_assert(EveryCommandHasItsRule(), "kRules follows the command list");

}  // namespace

// Exact name match; nullptr makes the parser report an unknown entry.
const DriveProfile* FindProfile(std::string_view name) {
  for (const DriveProfile& profile : kProfiles) {
    if (name == profile.name) {
      return &profile;
    }
  }
  return nullptr;
}

const DriveProfile& ProfileOf(DriveKind kind) {
  for (const DriveProfile& profile : kProfiles) {
    if (profile.kind == kind) {
      return profile;
    }
  }
  return kProfiles[0];
}

// Returns the first mark followed by four printable bytes, skipping marks followed by anything
// else, and an empty text if no such mark lies in the searched range.
std::string FlashRevision(const std::vector<std::uint8_t>& flash) {
  const std::size_t end = std::min(flash.size(), kRevisionSearchEnd);
  const std::size_t text = kRevisionMarkBytes + 4;
  for (std::size_t at = kRevisionSearchFrom; at + text <= end; ++at) {
    if (std::memcmp(&flash[at], kRevisionMark, kRevisionMarkBytes) != 0) {
      continue;
    }
    const auto tag = flash.begin() + static_cast<std::ptrdiff_t>(at + kRevisionMarkBytes);
    if (std::all_of(tag, tag + 4, [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; })) {
      return std::string(tag, tag + 4);
    }
  }
  return {};
}

Drive::Drive(const DriveConfig& config) : config_(config) {
  // Flash, buffer and written share one size, so InBuffer's bound on the buffer bounds all three.
  config_.flashSize = std::min(config_.flashSize, kMaxFlashSize);
  state_.flash.assign(config_.flashSize, config_.flashFill);
  state_.buffer.assign(config_.flashSize, config_.bufferFill);
  state_.written.assign(config_.flashSize, false);
  state_.block7.assign(std::max<std::size_t>(kMinBlock7, config_.vendorBlockLength), 0);
  state_.block7[kRegionCharacterByte] = config_.regionCharacter;
  std::copy(config_.regionPairs.begin(), config_.regionPairs.end(),
            state_.block7.begin() + kRegionPairsByte);
  state_.revision = config_.identity.revision;
  // A drive that is not removable always has its medium.
  state_.mediumPresent = config_.mediumPresent || !profile().removable;
  state_.becomingReady = config_.becomingReadyTries;
}

std::uint8_t Drive::Type() const {
  return profile().deviceType;
}

Outcome Drive::Execute(const Exchange& e) {
  if (state_.bricked) {
    // A drive whose firmware is broken does not answer its selection.
    Outcome outcome;
    // No sense is given, only a selection timeout, and in the shown code nothing clears bricked
    // once Program has set it.
    outcome.status = SS_ERR;
    outcome.haStat = kSelectionTimeout;
    return outcome;
  }
  // The F3h family exists only on the maker's drives; there, a function it does not have is a
  // field of the block the drive refuses, not an unknown operation.
  const bool vendorFamily = e.cdb(0) == scsi::kVendor;
  if (vendorFamily && !profile().vendorUnique) {
    return Exchange::Error(sense::kInvalidOpcode);
  }
  const std::optional<scsi::Command> command = scsi::CommandOf(e.block());
  if (!command) {
    return vendorFamily ? Violation(sense::kInvalidFieldInCdb)
                        : Exchange::Error(sense::kInvalidOpcode);
  }
  const Rule& rule = kRules[static_cast<std::size_t>(*command)];
  // Checked before the medium and the shape: with unit-attention=2 Inquiry runs freely, while the
  // next two other commands fail with power-on reset even if their blocks are malformed.
  if (state_.unitAttention > 0 && (rule.flags & kAllowUnitAttention) == 0) {
    --state_.unitAttention;
    return Exchange::Error(sense::kPowerOnReset);
  }
  // The medium is checked before the block's shape, so a malformed TestUnitReady without a medium
  // reports no medium.
  if ((rule.flags & kNeedsMedium) != 0 && !state_.mediumPresent) {
    return Exchange::Error(sense::kMediumNotPresent);
  }
  if (!FitsShape(rule.shape, e)) {
    return Violation(sense::kInvalidFieldInCdb);
  }
  return rule.handler(*this, e);
}

void Drive::Program(std::uint32_t address, std::uint32_t length) {
  const auto from = static_cast<std::ptrdiff_t>(address);
  const auto to = from + static_cast<std::ptrdiff_t>(length);
  // The programmed range counts as complete only if every byte in it was written since the last
  // reset; the buffer is copied to flash either way.
  const bool complete = std::find(state_.written.begin() + from, state_.written.begin() + to,
                                  false) == state_.written.begin() + to;
  std::copy(state_.buffer.begin() + from, state_.buffer.begin() + to, state_.flash.begin() + from);
  // The reset that follows programming: the drive boots what its flash now holds.
  if (!complete) {
    state_.bricked = true;
  } else if (std::string tag = FlashRevision(state_.flash); !tag.empty()) {
    state_.revision = tag;
  }
  // The reset after programming brings back the configured unit attention, unlocks the medium and
  // clears the upload tracking.
  state_.unitAttention = config_.unitAttentionCommands;
  state_.locked = false;
  std::fill(state_.written.begin(), state_.written.end(), false);
  state_.uploadLow = 0;
  state_.uploadHigh = 0;
  ++state_.resets;
  // The callback runs last, after the reset state is in place.
  if (onProgrammed_) {
    onProgrammed_(*this);
  }
}

}  // namespace aspi::sim
