/*
 * Builds a window's keyboard focus chain from widgets marked with a dynamic property. The walk
 * starts at the top-level window, sorts each parent's marked children by place, and links
 * consecutive focusable ones in that order.
 */
#include "ui/qt/tab_order.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <QWidget>

namespace ui::qt {

namespace {

constexpr const char* kTabPlace = "brisoltTabPlace";

int PlaceOf(const QWidget* w) {
  const int order = w->property(kTabPlace).toInt();
  // A negative place sorts last: places 2, -1, 0 come out as 0, 2, -1.
  return order < 0 ? INT_MAX : order;
}

void Collect(const QWidget& parent, std::vector<QWidget*>& chain) {
  std::vector<QWidget*> controls;
  for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Unmarked children are left out together with everything inside them, since only marked
    // controls are descended into.
    if (child->property(kTabPlace).isValid())
      controls.push_back(child);
  }
  // Stable, so equal places keep the order findChildren gives.
  std::stable_sort(controls.begin(), controls.end(),
                   [](const QWidget* a, const QWidget* b) { return PlaceOf(a) < PlaceOf(b); });
  for (QWidget* control : controls) {
    if ((control->focusPolicy() & Qt::TabFocus) != 0)
      chain.push_back(control);
    // A container's controls follow it directly, even when the container itself takes no focus.
    Collect(*control, chain);
  }
}

}  // namespace

void SetTabPlace(QWidget& widget, int order) {
  widget.setProperty(kTabPlace, order);
}

void ApplyTabOrder(QWidget& anyWidgetOfTheWindow) {
  std::vector<QWidget*> chain;
  Collect(*anyWidgetOfTheWindow.window(), chain);
  for (std::size_t i = 1; i < chain.size(); ++i)
    QWidget::setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace ui::qt
