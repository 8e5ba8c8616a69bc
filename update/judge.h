// What a drive is to this image, decided in one place from what the drive said. Start-up, each
// pass of Update and the listing read the drive (update/probe.h) and ask Judge; none of them
// compares a drive's answers with the image itself. The checks run in one order, written once
// in judge.cpp, so that the listing names the check that Update stops at.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "commands/fields.h"
#include "image/image.h"

namespace update {

struct ModelFamily;

// What one read found: not asked (the check that needs it is passed over), no answer, or its
// value.
template <typename T>
class Fact {
 public:
  Fact() = default;
  static Fact NoAnswer() {
    Fact f;
    f.state_ = State::kNoAnswer;
    return f;
  }
  static Fact Answer(T value) {
    Fact f;
    f.state_ = State::kAnswered;
    f.value_ = value;
    return f;
  }
  static Fact Of(const std::optional<T>& value) { return value ? Answer(*value) : NoAnswer(); }

  bool Asked() const { return state_ != State::kUnasked; }
  bool Answered() const { return state_ == State::kAnswered; }
  bool Unanswered() const { return state_ == State::kNoAnswer; }
  // Only when Answered().
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

 private:
  enum class State : std::uint8_t { kUnasked, kNoAnswer, kAnswered };
  State state_ = State::kUnasked;
  T value_{};
};

// A read that counts only by being answered.
struct Answered {};

// The standard identification: the list item's text and the firmware it names.
struct Identification {
  // Vendor (8), product (16) and revision (4), ended early by a zero byte.
  std::array<char, 28> text{};
  std::uint8_t length = 0;
  std::uint8_t familyLetter = 0;
  std::uint8_t revision = 0;

  std::string_view Text() const { return {text.data(), length}; }
};

// What the vendor descriptor says of the drive's block and of where the image's region area
// lies.
struct Descriptor {
  std::uint32_t regionAreaOffset = 0;
  std::uint16_t blockLength = 0;
};

// Everything the checks read of one drive.
struct DriveFacts {
  // Another program holds it: the manager offered it to nobody.
  bool heldElsewhere = false;
  Fact<Identification> identification;
  // The model letter the drive answers (during a pass: the one the run uploads by).
  Fact<std::uint8_t> modelLetter;
  Fact<Descriptor> descriptor;
  // Block 7 read with the length the run's start-up asks every drive for.
  Fact<Answered> vendorBlock;
  Fact<std::uint32_t> flashSize;
  // Block 7's byte 7, read with the gate's own length.
  Fact<std::uint8_t> gate;
  // The drive's three region pairs, read with its own block length; no answer also when that
  // length is too short to hold them.
  Fact<commands::RegionPairs> regions;
};

enum class Verdict : std::uint8_t {
  kUpdate,        // a drive of the image's model that would take it
  kSameVersion,   // it runs the image's revision already (asks before installing again)
  kOlderVersion,  // it runs a newer revision of the image's family (asks before going back)
  kNotThisModel,  // another model, or another maker's drive
  kCheckFailed,   // of the image's model, but a capability or region check refuses it
  kNoAnswer,      // it does not say who it is
  kBusy,          // another program holds it: the manager did not offer it
};

// The verdict's name in a script's terms ("update", "same-version", ...).
const char* VerdictName(Verdict verdict);

// The check that refused a drive of the image's model, for kCheckFailed.
enum class Check : std::uint8_t {
  kNone,
  kDescriptor,
  kVendorBlock,
  kFamily,
  kFlashSize,
  kRegions,
  kGate,
};

struct Judgement {
  Verdict verdict = Verdict::kUpdate;
  Check check = Check::kNone;
  // In a sentence, for a verdict that is not the version's; empty otherwise.
  std::string_view reason;

  // Of the image's model, whether or not a check refused it.
  bool ThisModel() const {
    return verdict != Verdict::kNotThisModel && verdict != Verdict::kNoAnswer &&
           verdict != Verdict::kBusy;
  }
  // A drive of the image's model that no check refused: Update goes to it (asking first for a
  // revision that is not newer).
  bool Takes() const {
    return verdict == Verdict::kUpdate || verdict == Verdict::kSameVersion ||
           verdict == Verdict::kOlderVersion;
  }
};

// The verdict on a drive with these facts for this image and family table. A check whose facts
// were not read is passed over, so each step judges with what it has read. Reads nothing.
Judgement Judge(const DriveFacts& facts, const image::ImageState& image,
                std::span<const ModelFamily> families);

// Whether the checks of a drive of the image's model read its flash size (its family's
// parameters come from the image) and its region identifiers (they are compared for its family
// and the image's mode): a step reads only what a check will look at.
bool NeedsFlashSize(const image::ImageState& image, std::span<const ModelFamily> families);
bool NeedsRegions(const image::ImageState& image, std::span<const ModelFamily> families);

// True for the characters of the gate (block 7, byte 7) that mark a drive this image must not
// go to.
bool FailsGate(std::uint8_t character);

}  // namespace update
