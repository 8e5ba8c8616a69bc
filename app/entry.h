// The program's entry on any widget set and any platform services.
#pragma once

#include "image/image.h"
#include "os/os.h"
#include "ui/widgetset.h"

namespace app {

// Runs the program to its end; the result is the process's exit code, always 0.
int BrisoltMain(ui::WidgetSet& widgets, os::Services& services, const image::ImageState& image);

}  // namespace app
