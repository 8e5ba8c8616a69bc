/*
 * Identifies a shown box as one of the system's messages by comparing whole requests, then decides
 * from that message, the user's answer and the phase whether the run goes on.
 */
#include "fuzz/endings.h"

namespace fuzz {

using update::Message;

std::optional<Message> MessageOf(const ui::MessageBoxRequest& request) {
  // Every value from 0 through kNoMatch is tried in order, and the first one whose request equals
  // the box wins.
  for (int m = 0; m <= static_cast<int>(Message::kNoMatch); ++m) {
    if (update::RequestFor(static_cast<Message>(m)) == request)
      return static_cast<Message>(m);
  }
  return std::nullopt;
}

bool GoesOn(Message message, ui::ModalResult answer, bool duringUpdate) {
  switch (message) {
    case Message::kRightsPrompt:
    case Message::kOlderFirmware:
    case Message::kSameFirmware:
      return answer == ui::ModalResult::kYes;
    case Message::kAspiFail:
    case Message::kNoVendorSupport:
    case Message::kUnsupportedModel:
      return !duringUpdate;
    default:
      return false;
  }
}

}  // namespace fuzz
