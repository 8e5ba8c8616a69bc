// Every message the workflow shows, with its style. The texts are the system's own.
#pragma once

#include <cstdint>

#include "ui/widgetset.h"

namespace update {

enum class Message : std::uint8_t {
  kAspiFail,
  kNoVendorSupport,
  kRightsPrompt,
  kUnsupportedModel,
  kIncompatible,
  kGateMismatch,
  kModelMismatch,
  kOlderFirmware,
  kSameFirmware,
  kError911,
  kError241,
  kError896,
  kFlashFail,
  kError972,
  kFlashMayError,
  kCompleted,
  kNoMatch,
};

ui::MessageBoxRequest RequestFor(Message message);

}  // namespace update
