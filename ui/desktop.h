// The program's start on the desktop's own widget set. The platform's entry point hands the
// program over here, so that the entry itself needs no header of the platform: the Qt widget
// set makes the application object first, the Win32 one takes the module's instance.
#pragma once

#include "ui/widgetset.h"

namespace ui {

// The program proper: runs on the widget set it is given and returns the exit code.
using DesktopProgram = int (*)(WidgetSet& widgets);

// Runs `program` on the desktop widget set that this build links; the command line is the
// process's own (the program takes no arguments).
int RunOnDesktop(int argc, char** argv, DesktopProgram program);

}  // namespace ui
