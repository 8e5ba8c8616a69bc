// Value types of the form framework: geometry, fonts, colours and the small enumerations of
// form and control styles.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace ui {

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Colours are the platform's system colours, resolved by the widget set.
enum class SystemColor : std::uint8_t { kDefault, kBtnFace, kWindow, kWindowText, kInactiveBorder };

enum class Charset : std::uint8_t { kDefault, kAnsi };

struct Font {
  std::string name;  // empty: the platform's default face
  int height = -11;  // negative: character height in pixels, as the form tables give it
  bool bold = false;
  Charset charset = Charset::kDefault;
  SystemColor color = SystemColor::kWindowText;
  friend bool operator==(const Font&, const Font&) = default;
};

enum class BorderIcon : std::uint8_t { kSystemMenu = 1, kMinimize = 2, kMaximize = 4 };

// A set of title-bar icons, copied and assigned as a whole like the form's property.
class BorderIcons {
 public:
  constexpr BorderIcons() = default;
  constexpr BorderIcons(std::initializer_list<BorderIcon> icons) {
    for (BorderIcon i : icons)
      bits_ |= static_cast<std::uint8_t>(i);
  }
  constexpr bool Contains(BorderIcon i) const {
    return (bits_ & static_cast<std::uint8_t>(i)) != 0;
  }
  constexpr void Include(BorderIcon i) { bits_ |= static_cast<std::uint8_t>(i); }
  constexpr void Exclude(BorderIcon i) {
    bits_ &= static_cast<std::uint8_t>(~static_cast<std::uint8_t>(i));
  }
  friend constexpr bool operator==(const BorderIcons&, const BorderIcons&) = default;

 private:
  std::uint8_t bits_ = 0;
};

enum class BorderStyle : std::uint8_t { kSizeable, kSingle, kDialog, kNone };
enum class FormStyle : std::uint8_t { kNormal, kStayOnTop };
enum class FormPosition : std::uint8_t { kDesigned, kScreenCenter };
enum class ComboStyle : std::uint8_t { kDropDown, kDropDownList };
enum class CloseAction : std::uint8_t { kNone, kHide, kFree, kMinimize };

enum class MessageIcon : std::uint8_t { kNone, kInformation, kWarning, kError, kQuestion };
enum class MessageButtons : std::uint8_t { kOk, kYesNo };
enum class ModalResult : std::uint8_t { kNone, kOk, kYes, kNo, kCancel };

}  // namespace ui
