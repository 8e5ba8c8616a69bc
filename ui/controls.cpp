/*
 * Keeps each control's state in the control itself and forwards changes to its widget-set back end
 * when one exists. CreateWs asks the widget set for the back end, and Keep stores a typed raw view
 * beside the owning pointer handed to the base. ReplayOwn pushes the stored state to a fresh back
 * end. Each setter updates its field first, then the back end if there is one. Item texts reach
 * the back end through Printable, while the control keeps them unchanged.
 */
#include "ui/controls.h"

#include <algorithm>
#include <string>

#include "ui/printable.h"

namespace ui {

namespace {
// Keeps a typed view of a new back end next to the owning pointer the control holds.
template <class Ws>
std::unique_ptr<WsControl> Keep(std::unique_ptr<Ws> handle, Ws*& view) {
  // The view is taken before the owning pointer is returned, so it points at the object the caller
  // now owns; ForgetWs sets it back to null.
  view = handle.get();
  return handle;
}
}  // namespace

// ---- TComboBox

std::unique_ptr<WsControl> TComboBox::CreateWs(WidgetSet& ws) {
  return Keep(ws.CreateComboBox(*this), ws_);
}

void TComboBox::ReplayOwn() {
  ws_->SetStyle(style_);
  ws_->SetItemHeight(itemHeight_);
  // Items go in before the index, so the back end selects an entry it already holds.
  for (const std::string& item : items_)
    ws_->AddItem(Printable(item));
  ws_->SetItemIndex(itemIndex_);
}

void TComboBox::SetStyle(ComboStyle style) {
  style_ = style;
  if (ws_)
    ws_->SetStyle(style);
}

void TComboBox::SetItemHeight(int height) {
  itemHeight_ = height;
  if (ws_)
    ws_->SetItemHeight(height);
}

const std::string& TComboBox::Item(int index) const {
  if (index < 0 || index >= ItemCount()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return items_[static_cast<std::size_t>(index)];
}

void TComboBox::AddItem(const std::string& text) {
  items_.push_back(text);
  // The items are drives' own texts: what reaches the screen is shown, never obeyed.
  if (ws_)
    ws_->AddItem(Printable(text));
}

void TComboBox::SetItem(int index, const std::string& text) {
  if (index < 0 || index >= ItemCount()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  items_[static_cast<std::size_t>(index)] = text;
  if (ws_)
    ws_->SetItem(index, Printable(text));
}

void TComboBox::ClearItems() {
  items_.clear();
  // The selection resets to -1, since no index stays valid in an empty list.
  itemIndex_ = -1;
  if (ws_)
    ws_->ClearItems();
}

void TComboBox::SetItemIndex(int index) {
  // Any index outside 0..ItemCount()-1 becomes -1, meaning no selection; with 3 items,
  // SetItemIndex(3) stores -1 and forwards -1.
  itemIndex_ = (index >= 0 && index < ItemCount()) ? index : -1;
  if (ws_)
    ws_->SetItemIndex(itemIndex_);
}

void TComboBox::UserSelect(int index) {
  // Out-of-range picks, and picks while the control refuses input, are dropped without firing
  // OnChange.
  if (!CanReceiveInput() || index < 0 || index >= ItemCount())
    return;
  SetItemIndex(index);
  if (OnChange)
    OnChange(*this);
}

// ---- TEdit

std::unique_ptr<WsControl> TEdit::CreateWs(WidgetSet& ws) {
  return Keep(ws.CreateEdit(*this), ws_);
}

void TEdit::ReplayOwn() {
  ws_->SetReadOnly(readOnly_);
}

void TEdit::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (ws_)
    ws_->SetReadOnly(readOnly);
}

void TEdit::UserClick() {
  if (CanReceiveInput() && OnClick)
    OnClick(*this);
}

// ---- buttons, panel, label

std::unique_ptr<WsControl> TButton::CreateWs(WidgetSet& ws) {
  return ws.CreateButton(*this);
}

void TButton::UserClick() {
  if (CanReceiveInput() && OnClick)
    OnClick(*this);
}

std::unique_ptr<WsControl> TBitBtn::CreateWs(WidgetSet& ws) {
  return ws.CreateBitBtn(*this);
}

// Default for widget sets that do not build a distinct bit button: it gets a plain button back
// end.
std::unique_ptr<WsButton> WidgetSet::CreateBitBtn(TBitBtn& b) {
  return CreateButton(b);
}

std::unique_ptr<WsControl> TPanel::CreateWs(WidgetSet& ws) {
  return ws.CreatePanel(*this);
}

std::unique_ptr<WsControl> TLabel::CreateWs(WidgetSet& ws) {
  return ws.CreateLabel(*this);
}

// ---- TProgressBar

std::unique_ptr<WsControl> TProgressBar::CreateWs(WidgetSet& ws) {
  return Keep(ws.CreateProgressBar(*this), ws_);
}

void TProgressBar::ReplayOwn() {
  Forward();
}

void TProgressBar::SetMin(int min) {
  min_ = min;
  Forward();
}

void TProgressBar::SetMax(int max) {
  max_ = max;
  Forward();
}

void TProgressBar::SetPosition(int position) {
  position_ = position;
  Forward();
}

int TProgressBar::ShownPosition() const {
  // The upper bound is max(min, max), so clamp never gets a high below its low. With 0..100,
  // position 150 shows 100; with min 50 and max 10, every position shows 50.
  return std::clamp(position_, min_, std::max(min_, max_));
}

void TProgressBar::Forward() {
  if (!ws_)
    return;
  // The range goes first, so the position sent after it is already clamped to the range the back
  // end now holds.
  ws_->SetRange(min_, max_);
  ws_->SetPosition(ShownPosition());
}

}  // namespace ui
