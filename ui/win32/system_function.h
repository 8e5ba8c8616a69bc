// A function of a system library that not every supported Windows version has, looked up by
// name at run time, so that the program imports nothing Windows XP lacks.
#pragma once

#include <windows.h>

namespace ui::win32 {

// Null where the library is not loaded or has no such function. GetProcAddress returns a
// generic function pointer; it goes to the exported type through the one type that every
// function pointer converts to without a warning.
template <class Fn>
Fn SystemFunction(const wchar_t* library, const char* name) {
  const HMODULE module = ::GetModuleHandleW(library);
  return module == nullptr
             ? nullptr
             : reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace ui::win32
