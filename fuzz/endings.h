// Which of the program's message boxes end a run, shared by the fault matrix and the fuzz
// harness: after such a box no further request may reach a drive.
#pragma once

#include <optional>

#include "ui/widgetset.h"
#include "update/messages.h"

namespace fuzz {

// The system's own message that the box shows, text and style; none for any other box.
std::optional<update::Message> MessageOf(const ui::MessageBoxRequest& request);

// Whether the run goes on after this box. A question goes on when answered Yes; the start-up
// messages that leave the window to the user go on when they came before the Update click;
// every other box ends the run.
bool GoesOn(update::Message message, ui::ModalResult answer, bool duringUpdate);

}  // namespace fuzz
