// The part every Qt back end shares: the widget it owns, named after its component, and the
// properties common to all controls as one-line calls on that widget.
#pragma once

#include <QPalette>
#include <QPointer>
#include <QWidget>

#include "ui/component.h"
#include "ui/qt/appearance.h"
#include "ui/qt/qt_widget_set.h"
#include "ui/qt/tab_order.h"

namespace ui::qt {

// The widget that a control's widget goes into: its parent control's, none for a form.
inline QWidget* ParentWidget(const QtWidgetSet& ws, const TControl& control) {
  return control.Parent() != nullptr ? ws.Widget(*control.Parent()) : nullptr;
}

template <class Base, class W>
class Backend : public Base {
 public:
  // Takes the widget over; `colorRole` is the palette role that the control's colour fills.
  Backend(QtWidgetSet& ws, const TControl& control, W* widget, QPalette::ColorRole colorRole)
      : ws_(ws),
        control_(control),
        widget_(widget),
        colorRole_(colorRole),
        focusable_(widget->focusPolicy() != Qt::NoFocus) {
    widget->setObjectName(ToQString(control.Name()));
    SetTabPlace(*widget, -1);
    ws_.Register(control, widget);
  }
  ~Backend() override {
    ws_.Unregister(control_);
    delete widget_.data();  // already gone when a parent widget went first
  }
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  void SetBounds(const Rect& r) override { widget_->setGeometry(r.left, r.top, r.width, r.height); }
  void SetEnabled(bool on) override { widget_->setEnabled(on); }
  void SetVisible(bool on) override { widget_->setVisible(on); }
  void SetFont(const Font& font) override { ApplyFont(*widget_, font); }
  void SetColor(SystemColor color) override { ApplyColor(*widget_, color, colorRole_); }
  void SetTabOrder(int order) override {
    SetTabPlace(*widget_, order);
    ApplyTabOrder(*widget_);
  }
  // A control that is not a tab stop still takes the focus from a click.
  void SetTabStop(bool on) override {
    if (focusable_)
      widget_->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
  }
  void SetFocus() override { widget_->setFocus(); }
  void BringToFront() override { widget_->raise(); }

 protected:
  W& widget() const { return *widget_; }
  QtWidgetSet& widgets() const { return ws_; }

 private:
  QtWidgetSet& ws_;
  const TControl& control_;
  QPointer<W> widget_;
  QPalette::ColorRole colorRole_;
  bool focusable_;
};

}  // namespace ui::qt
