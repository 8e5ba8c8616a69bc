// The keyboard order of a window's controls: within each parent by the controls' tab order,
// a container's controls in its place. Only widgets that realise a component take part, so
// a toolkit's own inner widgets (a combo box's popup list) stay out of the chain.
#pragma once

class QWidget;

namespace ui::qt {

// Marks a widget as a component's and gives it its place among its siblings (-1: none).
void SetTabPlace(QWidget& widget, int order);
// Orders the focus chain of the window that holds the widget.
void ApplyTabOrder(QWidget& anyWidgetOfTheWindow);

}  // namespace ui::qt
