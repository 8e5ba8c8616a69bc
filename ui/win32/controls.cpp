// The controls inside a form: drive list, version field, buttons, panels, label and progress
// bar. Each user action reaches its component as the component's own user call.
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "ui/controls.h"
#include "ui/win32/native.h"
#include "ui/win32/window_procs.h"

namespace ui::win32 {

namespace {

// ---- combo box

// Rows shown when the list drops down.
constexpr int kDropDownRows = 8;
// The selection field of a combo box is its item height plus a three-pixel edge above and
// below.
constexpr int kComboEdges = 6;

DWORD ComboStyleBits(ComboStyle style) {
  return style == ComboStyle::kDropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN | CBS_AUTOHSCROLL;
}

// The list is drawn by us: only an owner-drawn list keeps the item height it is given, where
// the platform's own list takes it from the font whenever the font changes.
HWND CreateCombo(Win32WidgetSet& ws, const TComboBox& combo) {
  return CreateChildWindow(ws, combo, WC_COMBOBOXW,
                           WS_TABSTOP | WS_VSCROLL | CBS_HASSTRINGS | CBS_OWNERDRAWFIXED |
                               ComboStyleBits(combo.Style()));
}

// Text starts this far from the item's left edge, as in the platform's own list.
constexpr int kItemTextIndent = 2;

// One item as the platform draws it: the selection in the highlight colours, greyed text
// while the control is disabled, the focus rectangle on the focused item.
void DrawComboItem(HWND combo, const DRAWITEMSTRUCT& item) {
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const int back = selected && !disabled ? COLOR_HIGHLIGHT : COLOR_WINDOW;
  const int fore = disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
  RECT area = item.rcItem;
  ::FillRect(item.hDC, &area, ::GetSysColorBrush(back));

  // An empty list still draws its field, with no item in it.
  const LRESULT length =
      item.itemID == static_cast<UINT>(-1)
          ? CB_ERR
          : ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(item.itemID), 0);
  if (length > 0) {
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(item.itemID),
                                          reinterpret_cast<LPARAM>(text.data()));
    if (copied > 0) {
      const int oldBack = ::SetBkMode(item.hDC, TRANSPARENT);
      const COLORREF oldText = ::SetTextColor(item.hDC, ::GetSysColor(fore));
      RECT textArea = area;
      textArea.left += kItemTextIndent;
      ::DrawTextW(item.hDC, text.c_str(), static_cast<int>(copied), &textArea,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      ::SetTextColor(item.hDC, oldText);
      ::SetBkMode(item.hDC, oldBack);
    }
  }
  if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0)
    ::DrawFocusRect(item.hDC, &area);
}

class ComboBox final : public Backend<WsComboBox> {
 public:
  ComboBox(Win32WidgetSet& ws, TComboBox& combo)
      : Backend(ws, combo, CreateCombo(ws, combo)), combo_(combo), style_(combo.Style()) {}

  // The window's height includes the list that drops down; the selection field keeps the
  // height the control is given.
  void SetBounds(const Rect& r) override {
    bounds_ = r;
    ::SetWindowPos(Handle(), nullptr, r.left, r.top, r.width,
                   r.height + kDropDownRows * itemHeight_ + 2, SWP_NOZORDER | SWP_NOACTIVATE);
    ApplyHeights();
  }
  // A new font recomputes the field's height; the control's own heights come back after it.
  void SetFont(const Font& font) override {
    Backend::SetFont(font);
    ApplyHeights();
  }
  // Only a new window can change between a list and a field that takes typing.
  void SetStyle(ComboStyle style) override {
    if (style == style_)
      return;
    style_ = style;
    Recreate();
  }
  void SetItemHeight(int height) override {
    itemHeight_ = height;
    SetBounds(bounds_);
  }
  void AddItem(const std::string& text) override {
    ::SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  }
  void SetItem(int index, const std::string& text) override {
    const LRESULT selected = ::SendMessageW(Handle(), CB_GETCURSEL, 0, 0);
    ::SendMessageW(Handle(), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    ::SendMessageW(Handle(), CB_INSERTSTRING, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(Wide(text).c_str()));
    if (selected == index)
      ::SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  void ClearItems() override { ::SendMessageW(Handle(), CB_RESETCONTENT, 0, 0); }
  void SetItemIndex(int index) override {
    ::SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }

  bool TakesFocus() const override { return true; }

  void OnDrawItem(const DRAWITEMSTRUCT& item) override { DrawComboItem(Handle(), item); }

  // Only the user's choice sends CBN_SELCHANGE; the program's own selections never do.
  void OnCommand(WORD code) override {
    if (code != CBN_SELCHANGE)
      return;
    const int index = static_cast<int>(::SendMessageW(Handle(), CB_GETCURSEL, 0, 0));
    Widgets().Deliver([this, index] { combo_.UserSelect(index); });
    // A choice the component turned down leaves the list showing the component's item.
    if (::SendMessageW(Handle(), CB_GETCURSEL, 0, 0) != combo_.ItemIndex())
      SetItemIndex(combo_.ItemIndex());
  }

 private:
  void ApplyHeights() {
    if (bounds_.height > kComboEdges) {
      ::SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                     bounds_.height - kComboEdges);
    }
    ::SendMessageW(Handle(), CB_SETITEMHEIGHT, 0, itemHeight_);
  }

  // The new window takes everything the old one showed, from the component.
  void Recreate() {
    ReplaceWindow(CreateCombo(Widgets(), combo_));
    SetBounds(combo_.Bounds());
    SetFont(combo_.GetFont());
    SetEnabled(combo_.Enabled());
    SetTabStop(combo_.TabStop());
    for (int i = 0; i < combo_.ItemCount(); ++i)
      AddItem(combo_.Item(i));
    SetItemIndex(combo_.ItemIndex());
    SetVisible(combo_.Visible());
  }

  TComboBox& combo_;
  ComboStyle style_;
  Rect bounds_;
  int itemHeight_ = 13;
};

// ---- edit

class Edit final : public Backend<WsEdit> {
 public:
  Edit(Win32WidgetSet& ws, TEdit& edit)
      : Backend(
            ws, edit,
            CreateChildWindow(ws, edit, WC_EDITW, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE)),
        edit_(edit) {
    Subclass();
  }

  void SetReadOnly(bool on) override {
    ::SendMessageW(Handle(), EM_SETREADONLY, on ? TRUE : FALSE, 0);
  }
  bool TakesFocus() const override { return true; }

  // An edit control tells its parent nothing of clicks: a press and a release of the left
  // button inside it make one.
  bool OnMessage(UINT message, WPARAM wp, LPARAM lp, LRESULT& result) override {
    if (message == WM_LBUTTONDOWN) {
      pressed_ = true;
    } else if (message == WM_LBUTTONUP && pressed_) {
      pressed_ = false;
      result = CallOriginal(message, wp, lp);
      const POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      RECT client;
      ::GetClientRect(Handle(), &client);
      if (::PtInRect(&client, at))
        Widgets().Deliver([this] { edit_.UserClick(); });
      return true;
    }
    return false;
  }

 private:
  TEdit& edit_;
  bool pressed_ = false;
};

// ---- button

class Button final : public Backend<WsButton> {
 public:
  Button(Win32WidgetSet& ws, TButton& button)
      : Backend(ws, button, CreateChildWindow(ws, button, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON)),
        button_(button) {}

  bool TakesFocus() const override { return true; }
  void OnCommand(WORD code) override {
    if (code == BN_CLICKED)
      Widgets().Deliver([this] { button_.UserClick(); });
  }

 private:
  TButton& button_;
};

// ---- panel: a raised face with its caption in the middle, and a container whose children's
// notifications and colour requests go on to the form that handles them.

class Panel final : public Backend<WsPanel> {
 public:
  Panel(Win32WidgetSet& ws, TPanel& panel)
      : Backend(ws, panel, CreateChildWindow(ws, panel, kPanelClass, WS_CLIPCHILDREN)) {}

  void SetText(const std::string& text) override {
    Backend::SetText(text);
    ::InvalidateRect(Handle(), nullptr, TRUE);
  }
  void SetFont(const Font& font) override {
    font_ = Widgets().FontFor(font);
    ::InvalidateRect(Handle(), nullptr, TRUE);
  }

  bool OnMessage(UINT message, WPARAM wp, LPARAM lp, LRESULT& result) override {
    switch (message) {
      case WM_COMMAND:
      case WM_NOTIFY:
      case WM_DRAWITEM:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
        result = ::SendMessageW(::GetParent(Handle()), message, wp, lp);
        return true;
      case WM_GETFONT:
        result = reinterpret_cast<LRESULT>(font_);
        return true;
      case WM_ERASEBKGND:
        result = 1;  // WM_PAINT paints the whole face
        return true;
      case WM_PAINT:
        Paint();
        result = 0;
        return true;
      default:
        return false;
    }
  }

 private:
  void Paint() {
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(Handle(), &paint);
    RECT face;
    ::GetClientRect(Handle(), &face);
    const std::optional<int> index = ColorIndex(OwnColor());
    ::FillRect(dc, &face, ::GetSysColorBrush(index.value_or(COLOR_BTNFACE)));
    ::DrawEdge(dc, &face, BDR_RAISEDINNER, BF_RECT);

    const int length = ::GetWindowTextLengthW(Handle());
    if (length > 0) {
      std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
      ::GetWindowTextW(Handle(), caption.data(), length + 1);
      caption.resize(static_cast<std::size_t>(length));
      const HGDIOBJ previous = font_ != nullptr ? ::SelectObject(dc, font_) : nullptr;
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
      ::DrawTextW(dc, caption.c_str(), length, &face,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      if (previous != nullptr)
        ::SelectObject(dc, previous);
    }
    ::EndPaint(Handle(), &paint);
  }

  HFONT font_ = nullptr;
};

// ---- label and progress bar

class Label final : public Backend<WsLabel> {
 public:
  Label(Win32WidgetSet& ws, TLabel& label)
      : Backend(ws, label, CreateChildWindow(ws, label, WC_STATICW, SS_LEFT | SS_NOPREFIX)) {}
};

class ProgressBar final : public Backend<WsProgressBar> {
 public:
  ProgressBar(Win32WidgetSet& ws, TProgressBar& bar)
      : Backend(ws, bar, CreateChildWindow(ws, bar, PROGRESS_CLASSW, 0)) {}

  void SetRange(int min, int max) override {
    ::SendMessageW(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min), max);
  }
  void SetPosition(int position) override {
    ::SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(position), 0);
  }
};

}  // namespace

std::unique_ptr<WsComboBox> Win32WidgetSet::CreateComboBox(TComboBox& c) {
  return std::make_unique<ComboBox>(*this, c);
}
std::unique_ptr<WsEdit> Win32WidgetSet::CreateEdit(TEdit& c) {
  return std::make_unique<Edit>(*this, c);
}
std::unique_ptr<WsButton> Win32WidgetSet::CreateButton(TButton& c) {
  return std::make_unique<Button>(*this, c);
}
std::unique_ptr<WsPanel> Win32WidgetSet::CreatePanel(TPanel& c) {
  return std::make_unique<Panel>(*this, c);
}
std::unique_ptr<WsLabel> Win32WidgetSet::CreateLabel(TLabel& c) {
  return std::make_unique<Label>(*this, c);
}
std::unique_ptr<WsProgressBar> Win32WidgetSet::CreateProgressBar(TProgressBar& c) {
  return std::make_unique<ProgressBar>(*this, c);
}

}  // namespace ui::win32
