// The program on Windows: the Win32 widget set on the executable's own module.
#include <windows.h>

#include "ui/desktop.h"
#include "ui/win32/win32_widget_set.h"

namespace ui {

int RunOnDesktop(int /*argc*/, char** /*argv*/, DesktopProgram program) {
  win32::Win32WidgetSet widgets(::GetModuleHandleW(nullptr));
  return program(widgets);
}

}  // namespace ui
