// The platform's common controls (the progress bar) from the system's own library.
#pragma once

namespace ui::win32 {

// Loads comctl32.dll by its full path in the system directory and registers the progress bar's
// class; the library stays loaded for the process's life. Linked by name, the loader would take a
// comctl32.dll lying in the program's folder, where the program is unpacked, before the system's.
// False when the library or its registration is not there.
bool LoadSystemCommonControls();

}  // namespace ui::win32
