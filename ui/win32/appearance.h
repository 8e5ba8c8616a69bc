// The framework's fonts and system colours in Win32 terms.
#pragma once

#include <windows.h>

#include <optional>

#include "ui/types.h"

namespace ui::win32 {

// The platform's colour index of a system colour; none for the control's own default.
std::optional<int> ColorIndex(SystemColor color);

// A new font for the description: its face, its height in pixels (negative: the character
// height, as the form tables give it), its weight and character set. The caller deletes it.
HFONT MakeFont(const Font& font);

}  // namespace ui::win32
