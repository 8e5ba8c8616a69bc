/*
 * Maps each workflow message to a message-box request. A compile-time table holds one row per
 * enumerator, with its style and text. RequestFor picks the row by the enumerator's value and
 * builds the box its style calls for.
 */
#include "update/messages.h"

#include <array>

#include "ui/message_styles.h"

namespace update {

namespace {
// Information and question both become an information box, the question one with Yes and No
// buttons; plain becomes a plain box.
enum class Style : std::uint8_t { kInformation, kQuestion, kPlain };

struct Row {
  Message message;
  Style style;
  const char* text;
};

// Texts are shown exactly as written, spacing and trailing blanks included.
constexpr std::array kMessages = {
    Row{Message::kAspiFail, Style::kPlain, "Initialize ASPI fail or No device is attached!"},
    Row{Message::kNoVendorSupport, Style::kPlain, "NOT support VYK vendor-unique command!"},
    Row{Message::kRightsPrompt, Style::kQuestion,
        "User is required to have Administrator rights in order to execute the firmware flash "
        "utility successfully."},
    Row{Message::kUnsupportedModel, Style::kPlain, "Brisolt doesn't support this model."},
    Row{Message::kIncompatible, Style::kPlain,
        "The FW is incompatible, please contact your vendor!"},
    Row{Message::kGateMismatch, Style::kInformation, "FW does not match with device !!"},
    Row{Message::kModelMismatch, Style::kInformation,
        "FW does not match with device or does not select proper update FW !!"},
    Row{Message::kOlderFirmware, Style::kQuestion,
        "The FW is older than previous one. Do you want to continue?"},
    Row{Message::kSameFirmware, Style::kQuestion,
        "The FW is the same as previous one. Do you want to continue?"},
    Row{Message::kError911, Style::kPlain, "Error 911!\nPlease contact your vendor!"},
    Row{Message::kError241, Style::kPlain, "Error 241!\nPlease contact your vendor!"},
    Row{Message::kError896, Style::kPlain, "Error 896!\nPlease contact your vendor!"},
    Row{Message::kFlashFail, Style::kPlain, "Flash FW fail !\nPlease contact your vendor!"},
    Row{Message::kError972, Style::kPlain, "Error 972!!!\nPlease contact your vendor immediately!"},
    Row{Message::kFlashMayError, Style::kPlain,
        "Flash may error, please close this window and restart your system!"},
    Row{Message::kCompleted, Style::kInformation,
        "The device update has completed successfully.\nPlease re-boot your computer."},
    Row{Message::kNoMatch, Style::kPlain, "The device does not match with this FW !!! "},
};

// Checked at compile time: row i must hold enumerator i, because RequestFor indexes the table by
// value, so a row moved or inserted out of place fails the build.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kMessages.size(); ++i) {
    if (static_cast<std::size_t>(kMessages[i].message) != i)
      return false;
  }
  return true;
}
static_assert(InEnumOrder(), "one row per message, in the order of the enumeration");
}  // namespace

ui::MessageBoxRequest RequestFor(Message message) {
  const Row& row = kMessages[static_cast<std::size_t>(message)];
  switch (row.style) {
    case Style::kInformation:
      return ui::InformationBox(row.text);
    case Style::kQuestion:
      return ui::InformationBox(row.text, ui::MessageButtons::kYesNo);
    case Style::kPlain:
      // Plain breaks out to the shared return below, so the switch needs no default and ends in a
      // plain box.
      break;
  }
  return ui::PlainBox(row.text);
}

}  // namespace update
