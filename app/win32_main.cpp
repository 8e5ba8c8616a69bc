// The Windows program: the Win32 widget set, the platform's services and the image embedded
// at build time. It takes no command-line arguments.
#include <windows.h>

#include "app/entry.h"
#include "image/image.h"
#include "os/os.h"
#include "ui/win32/win32_widget_set.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  ui::win32::Win32WidgetSet widgets(instance);
  return app::BrisoltMain(widgets, os::NativeServices(), image::EmbeddedImage());
}
