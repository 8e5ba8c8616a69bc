// The two styles of modal box through the platform's MessageBox, and the standard display of
// an exception. While a box is open its own loop dispatches every message, timers included.
#include <array>
#include <utility>

#include "ui/win32/text.h"
#include "ui/win32/win32_widget_set.h"

namespace ui::win32 {

namespace {

struct ButtonRow {
  MessageButtons buttons;
  UINT flags;
  // What a box that ends without a button (closed by the program) answers.
  ModalResult closed;
};

constexpr std::array<ButtonRow, 2> kButtons{{
    {MessageButtons::kOk, MB_OK, ModalResult::kOk},
    {MessageButtons::kYesNo, MB_YESNO, ModalResult::kNo},
}};

constexpr std::array<std::pair<MessageIcon, UINT>, 5> kIcons{{
    {MessageIcon::kNone, 0},
    {MessageIcon::kInformation, MB_ICONINFORMATION},
    {MessageIcon::kWarning, MB_ICONWARNING},
    {MessageIcon::kError, MB_ICONERROR},
    {MessageIcon::kQuestion, MB_ICONQUESTION},
}};

constexpr std::array<std::pair<int, ModalResult>, 3> kResults{{
    {IDOK, ModalResult::kOk},
    {IDYES, ModalResult::kYes},
    {IDNO, ModalResult::kNo},
}};

const ButtonRow& RowFor(MessageButtons buttons) {
  for (const ButtonRow& row : kButtons) {
    if (row.buttons == buttons)
      return row;
  }
  return kButtons.front();
}

UINT IconFlags(MessageIcon icon) {
  for (const auto& [ours, flags] : kIcons) {
    if (ours == icon)
      return flags;
  }
  return 0;
}

ModalResult ResultFor(int answer, ModalResult closed) {
  for (const auto& [theirs, ours] : kResults) {
    if (theirs == answer)
      return ours;
  }
  return closed;
}

}  // namespace

// A box stands above the main window while that is on screen (it stays on top of other
// windows, and so must its boxes); before it is shown, during start-up, the application window
// owns the box.
HWND Win32WidgetSet::MessageBoxOwner() const {
  if (mainWindow_ != nullptr && ::IsWindowVisible(mainWindow_) && !::IsIconic(mainWindow_))
    return mainWindow_;
  return appWindow_;
}

ModalResult Win32WidgetSet::ShowMessageBox(const MessageBoxRequest& request) {
  RethrowPending();
  const ButtonRow& row = RowFor(request.buttons);
  const std::wstring text = Wide(request.text);
  // Without a caption of its own a box shows the platform's default title.
  const std::wstring caption = request.caption ? Wide(*request.caption) : std::wstring();
  ++openBoxes_;
  const int answer =
      ::MessageBoxW(MessageBoxOwner(), text.c_str(), request.caption ? caption.c_str() : nullptr,
                    row.flags | IconFlags(request.icon) | MB_SETFOREGROUND);
  --openBoxes_;
  RethrowPending();
  return ResultFor(answer, row.closed);
}

void Win32WidgetSet::ShowException(const std::exception& e) {
  pending_ = nullptr;  // the program is ending; nothing more is shown
  ::MessageBoxW(MessageBoxOwner(), Wide(e.what()).c_str(), Wide(title_).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace ui::win32
