// The program on Windows: the Win32 widget set on the executable's own module. A windowed
// program has no console to answer --help on, so every argument is ignored.
#include <windows.h>

#include "ui/desktop.h"
#include "ui/win32/win32_widget_set.h"

namespace ui {

int RunOnDesktop(int /*argc*/, char** /*argv*/, const ProgramInfo& /*info*/,
                 DesktopProgram program) {
  win32::Win32WidgetSet widgets(::GetModuleHandleW(nullptr));
  return program(widgets);
}

}  // namespace ui
