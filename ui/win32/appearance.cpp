/*
 * Maps the framework's colours and character sets to Win32 constants by a linear table lookup, and
 * builds fonts with CreateFontW.
 */
#include "ui/win32/appearance.h"

#include <array>
#include <utility>

#include "ui/win32/text.h"

namespace ui::win32 {

namespace {

// kDefault has no entry, so ColorIndex gives none for it and the control keeps its own colour.
const std::array<std::pair<SystemColor, int>, 4> kColors{{
    {SystemColor::kBtnFace, COLOR_BTNFACE},
    {SystemColor::kWindow, COLOR_WINDOW},
    {SystemColor::kWindowText, COLOR_WINDOWTEXT},
    {SystemColor::kInactiveBorder, COLOR_INACTIVEBORDER},
}};

const std::array<std::pair<Charset, BYTE>, 2> kCharsets{{
    {Charset::kDefault, DEFAULT_CHARSET},
    {Charset::kAnsi, ANSI_CHARSET},
}};

BYTE CharsetFor(Charset charset) {
  for (const auto& [ours, theirs] : kCharsets) {
    if (ours == charset)
      return theirs;
  }
  // A value missing from the table gets the default character set.
  return DEFAULT_CHARSET;
}

}  // namespace

std::optional<int> ColorIndex(SystemColor color) {
  for (const auto& [ours, index] : kColors) {
    if (ours == color)
      return index;
  }
  return std::nullopt;
}

HFONT MakeFont(const Font& font) {
  // Callers must accept a null font here, which there is nothing to delete for.
  if (font.name.empty())
    return nullptr;  // the control keeps the platform's font
  // The height goes in unchanged, so -11 asks for 11-pixel characters; width 0 lets the system
  // pick the width from the face.
  return ::CreateFontW(font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       CharsetFor(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(font.name).c_str());
}

}  // namespace ui::win32
