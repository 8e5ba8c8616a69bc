/*
 * Implements the control tree. Each control keeps raw links to its parent and children, and the
 * root keeps which control has focus. Every setter stores its value and passes it on to the back
 * end only while one exists. HandleNeeded builds back ends from the top down and replays the
 * cached values into them, while DestroyHandle tears them down children first. A control that is
 * destroyed unlinks itself from its parent and children, and from the root's focus.
 */
#include "ui/component.h"

#include <algorithm>

#include "ui/form_host.h"

namespace ui {

WidgetSet& TComponent::Widgets() const {
  return app_.Widgets();
}

TControl::TControl(FormHost& app) : TComponent(app) {}

TControl::TControl(TComponent& owner, TControl* parent) : TComponent(owner), parent_(parent) {
  if (parent_ != nullptr)
    parent_->children_.push_back(this);
}

// The back ends go first, the children's before this one's. Children that stay alive become roots
// of their own. Erasing this control from its parent's list leaves parent_ set, so Root() below
// still walks up to the old root.
TControl::~TControl() {
  DestroyHandle();
  for (TControl* child : children_)
    child->parent_ = nullptr;
  if (parent_ != nullptr)
    std::erase(parent_->children_, this);
  if (TControl& root = Root(); root.focused_ == this)
    root.focused_ = nullptr;
}

TControl& TControl::Root() {
  TControl* c = this;
  while (c->parent_ != nullptr)
    c = c->parent_;
  return *c;
}

const TControl& TControl::Root() const {
  return const_cast<TControl*>(this)->Root();
}

void TControl::SetBounds(const Rect& r) {
  bounds_ = r;
  if (handle_)
    handle_->SetBounds(r);
}

void TControl::SetCaption(const std::string& text) {
  caption_ = text;
  if (handle_)
    handle_->SetText(text);
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (handle_)
    handle_->SetEnabled(enabled);
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  if (handle_)
    handle_->SetVisible(visible);
}

bool TControl::CanReceiveInput() const {
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->enabled_ || !c->visible_)
      return false;
  }
  return true;
}

// Walks up the parents until one has its own font. A root without one gives a default Font.
Font TControl::GetFont() const {
  if (font_)
    return *font_;
  if (parent_ != nullptr)
    return parent_->GetFont();
  return Font{};
}

void TControl::SetFont(const Font& font) {
  font_ = font;
  FontChanged();
}

// Recurses only into children that inherit. A child with its own font is not affected, and neither
// is anything below it that inherits from that child.
void TControl::FontChanged() {
  if (handle_)
    handle_->SetFont(GetFont());
  for (TControl* child : children_) {
    if (child->ParentFont())
      child->FontChanged();
  }
}

void TControl::SetColor(SystemColor color) {
  color_ = color;
  if (handle_)
    handle_->SetColor(color);
}

void TControl::SetTabOrder(int order) {
  tabOrder_ = order;
  if (handle_)
    handle_->SetTabOrder(order);
}

void TControl::SetTabStop(bool stop) {
  tabStop_ = stop;
  if (handle_)
    handle_->SetTabStop(stop);
}

// Focus is recorded on the root even when there is no back end, so HandleNeeded can give it to the
// control later.
void TControl::SetFocus() {
  Root().focused_ = this;
  if (handle_)
    handle_->SetFocus();
}

// Moving to the end of the parent's list keeps Children() in stacking order, which is also the
// order HandleNeeded creates the children's back ends.
void TControl::BringToFront() {
  if (parent_ != nullptr) {
    std::erase(parent_->children_, this);
    parent_->children_.push_back(this);
  }
  if (handle_)
    handle_->BringToFront();
}

bool TControl::Focused() const {
  return Root().focused_ == this;
}

// Visibility is set after ReplayOwn, and focus last. Children are visited even when this control
// already has a back end, so a child added later still gets one.
void TControl::HandleNeeded() {
  if (!handle_) {
    handle_ = CreateWs(Widgets());
    handle_->SetBounds(bounds_);
    handle_->SetText(caption_);
    handle_->SetFont(GetFont());
    handle_->SetColor(color_);
    handle_->SetTabOrder(tabOrder_);
    handle_->SetTabStop(tabStop_);
    handle_->SetEnabled(enabled_);
    ReplayOwn();
    handle_->SetVisible(visible_);
    if (Focused())
      handle_->SetFocus();
  }
  for (TControl* child : children_)
    child->HandleNeeded();
}

void TControl::DestroyHandle() {
  for (TControl* child : children_)
    child->DestroyHandle();
  if (handle_) {
    ForgetWs();
    handle_.reset();
  }
}

}  // namespace ui
