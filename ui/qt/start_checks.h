// What the Linux program settles before Qt's application object exists: whether there is a
// display to show its window on. Qt itself ends the process with an abort when it finds no
// usable display, so that is decided here, in plain terms.
#pragma once

#include <optional>

#include "ui/desktop.h"

namespace ui::qt {

// The exit status of a start without a display.
inline constexpr int kNoDisplayStatus = 1;

// Whether the environment names a display or a Qt platform at all. When it does not, the one
// line saying so is written to standard error.
bool DisplayNamed(const ProgramInfo& info);

// While it lives, a fatal Qt message (no platform could be opened on the named display) ends
// the process with one line of ours and kNoDisplayStatus rather than an abort; other messages
// go where they went before.
class DisplayFailureGuard {
 public:
  explicit DisplayFailureGuard(const ProgramInfo& info);
  ~DisplayFailureGuard();
  DisplayFailureGuard(const DisplayFailureGuard&) = delete;
  DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;
};

}  // namespace ui::qt
