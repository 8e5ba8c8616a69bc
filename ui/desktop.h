// The program's start on the desktop's own widget set. The platform's entry point hands the
// program over here, so that the entry itself needs no header of the platform: the Qt widget
// set makes the application object first, the Win32 one takes the module's instance.
#pragma once

#include <functional>
#include <string_view>

#include "ui/console/console.h"
#include "ui/widgetset.h"

namespace ui {

// The program proper: runs on the widget set it is given and returns the exit code.
using DesktopProgram = int (*)(WidgetSet& widgets);

// What the desktop says of the program when it cannot start it (no display).
struct ProgramInfo {
  std::string_view name;     // the command's name
  std::string_view version;  // the program's version and that of the firmware it carries
  std::string_view purpose;  // one sentence
};

// Runs `program` on the desktop widget set that this build links; the command line is the
// process's own, read already by the program's entry (--help, --version and the console's
// options never reach here); the desktop ignores it.
int RunOnDesktop(int argc, char** argv, const ProgramInfo& info, DesktopProgram program);

// The program on the console, without a window: the process's terminal for its text (standard
// error when standard output carries a document), and what this platform holds while a drive
// is written: the machine kept awake, and the signals (Ctrl-C, the console's close) that would
// end the process held off until the drive is done.
using ConsoleProgram =
    std::function<int(console::Terminal& terminal, console::CriticalWork& critical)>;
int RunOnConsole(bool textToStandardError, const ConsoleProgram& program);

}  // namespace ui
