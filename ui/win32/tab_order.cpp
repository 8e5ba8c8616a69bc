/*
 * Builds the form's tab chain anew on each call. It walks the control tree depth first, orders
 * each parent's children by tab order, and keeps the controls that are registered, take the focus,
 * are tab stops and accept input. The first and next controls are then picked from that vector.
 */
#include "ui/win32/tab_order.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "ui/win32/native.h"

namespace ui::win32 {

namespace {

int Place(const TControl& control) {
  // A negative tab order sorts last. stable_sort keeps such controls, and controls with equal
  // orders, in the order of the children.
  return control.TabOrder() < 0 ? INT_MAX : control.TabOrder();
}

bool CanTakeFocus(const Win32WidgetSet& ws, const TControl& control) {
  const NativeControl* native = ws.Find(ws.Window(control));
  return native != nullptr && native->TakesFocus() && control.TabStop() &&
         control.CanReceiveInput();
}

void Collect(const Win32WidgetSet& ws, const TControl& parent, std::vector<HWND>& chain) {
  std::vector<const TControl*> children(parent.Children().begin(), parent.Children().end());
  std::stable_sort(children.begin(), children.end(),
                   [](const TControl* a, const TControl* b) { return Place(*a) < Place(*b); });
  for (const TControl* child : children) {
    if (CanTakeFocus(ws, *child))
      chain.push_back(ws.Window(*child));
    Collect(ws, *child, chain);
  }
}

std::vector<HWND> Chain(const Win32WidgetSet& ws, const TForm& form) {
  std::vector<HWND> chain;
  Collect(ws, form, chain);
  return chain;
}

}  // namespace

HWND FirstInTabChain(const Win32WidgetSet& ws, const TForm& form) {
  const std::vector<HWND> chain = Chain(ws, form);
  return chain.empty() ? nullptr : chain.front();
}

HWND NextInTabChain(const Win32WidgetSet& ws, const TForm& form, HWND from, bool backwards) {
  const std::vector<HWND> chain = Chain(ws, form);
  if (chain.empty())
    return nullptr;
  const auto at = std::find(chain.begin(), chain.end(), from);
  const std::size_t count = chain.size();
  if (at == chain.end())
    return backwards ? chain.back() : chain.front();
  const std::size_t index = static_cast<std::size_t>(at - chain.begin());
  // Adding count before subtracting keeps the unsigned index from wrapping. For example, with 3
  // controls at index 0, going backwards gives (0+3-1)%3 = 2, the last control.
  return chain[backwards ? (index + count - 1) % count : (index + 1) % count];
}

}  // namespace ui::win32
