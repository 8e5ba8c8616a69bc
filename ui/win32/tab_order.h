// Keyboard navigation with Tab: the controls that can take the focus, in the order of their
// tab order within each parent (controls without one last, in creation order), each
// followed by the controls inside it. Stacking on screen does not change it.
#pragma once

#include <windows.h>

#include "ui/forms.h"

namespace ui::win32 {

class Win32WidgetSet;

// The window of the first control of the form's tab chain; null when none can take the focus.
HWND FirstInTabChain(const Win32WidgetSet& ws, const TForm& form);
// The window after (or before) the one given, wrapping around; null when none can take the
// focus. A window outside the chain counts as standing before its first control.
HWND NextInTabChain(const Win32WidgetSet& ws, const TForm& form, HWND from, bool backwards);

}  // namespace ui::win32
