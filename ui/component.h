// The base of every component (a name, a tag, the application it belongs to) and of every
// visible control. A control caches each of its properties and forwards a change to its
// back end only while one exists; creating the back end replays every property.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/form_host.h"
#include "ui/types.h"
#include "ui/widgetset.h"

namespace ui {

class TComponent;
using NotifyEvent = std::function<void(TComponent& sender)>;

// Raised by the framework itself; the program's entry shows these with the application's
// standard exception box.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TComponent {
 public:
  explicit TComponent(FormHost& app) : app_(app) {}
  explicit TComponent(TComponent& owner) : app_(owner.app_) {}
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  virtual ~TComponent() = default;

  FormHost& App() const { return app_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  std::int32_t Tag() const { return tag_; }
  void SetTag(std::int32_t tag) { tag_ = tag; }

 protected:
  WidgetSet& Widgets() const;

 private:
  FormHost& app_;
  std::string name_;
  std::int32_t tag_ = 0;
};

class TControl : public TComponent {
 public:
  TControl(FormHost& app);  // a form: no parent
  TControl(TComponent& owner, TControl* parent);
  ~TControl() override;

  TControl* Parent() const { return parent_; }
  const std::vector<TControl*>& Children() const { return children_; }

  Rect Bounds() const { return bounds_; }
  void SetBounds(const Rect& r);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& text);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Enabled and visible along the whole parent chain: what a user can click.
  bool CanReceiveInput() const;

  // The control's font: its own, or its parent's while it has none of its own.
  Font GetFont() const;
  void SetFont(const Font& font);
  bool ParentFont() const { return !font_.has_value(); }
  SystemColor Color() const { return color_; }
  void SetColor(SystemColor color);
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool stop);
  void SetFocus();
  bool Focused() const;
  // Stacks the control above its siblings; siblings are stacked in the order of Children().
  void BringToFront();

  bool HandleAllocated() const { return handle_ != nullptr; }
  // Creates the back end of this control and of its children, replaying every property.
  void HandleNeeded();
  void DestroyHandle();

 protected:
  // Asks the widget set for the kind's back end and keeps a typed view of it.
  virtual std::unique_ptr<WsControl> CreateWs(WidgetSet& ws) = 0;
  virtual void ForgetWs() {}
  // Replays the kind's own properties into a new back end.
  virtual void ReplayOwn() {}
  WsControl* Ws() const { return handle_.get(); }

 private:
  void FontChanged();
  TControl& Root();
  const TControl& Root() const;

  TControl* parent_ = nullptr;
  std::vector<TControl*> children_;
  std::unique_ptr<WsControl> handle_;
  Rect bounds_;
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  std::optional<Font> font_;
  SystemColor color_ = SystemColor::kDefault;
  int tabOrder_ = -1;
  bool tabStop_ = true;
  TControl* focused_ = nullptr;  // kept on the root control
};

}  // namespace ui
