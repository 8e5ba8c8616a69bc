// The two styles of message box the program uses: questions and notices under the caption
// "Dorvane" with the information icon, and errors with no caption of their own and no icon.
#pragma once

#include <string>

#include "ui/widgetset.h"

namespace ui {

inline constexpr const char* kMessageCaption = "Dorvane";

inline MessageBoxRequest InformationBox(const std::string& text,
                                        MessageButtons buttons = MessageButtons::kOk) {
  return MessageBoxRequest{text, kMessageCaption, MessageIcon::kInformation, buttons};
}

inline MessageBoxRequest PlainBox(const std::string& text) {
  return MessageBoxRequest{text, std::nullopt, MessageIcon::kNone, MessageButtons::kOk};
}

}  // namespace ui
