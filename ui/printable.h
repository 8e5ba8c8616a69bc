// Text that came from outside (a drive's identification) made fit to show a person: a
// terminal, a list box, a log line. A control byte could move the cursor, hide what follows
// or end a line, and a byte from 7Fh up is not text in any one encoding, so each such byte is
// shown as \xNN; every other byte stays. Documents for scripts escape in their own way.
#pragma once

#include <string>
#include <string_view>

namespace ui {

std::string Printable(std::string_view text);

}  // namespace ui
