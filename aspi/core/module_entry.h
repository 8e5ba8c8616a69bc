// What makes a manager a loadable library: the two entry points exported with C linkage, over
// one object that is made when the library is first called.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#define BRISOLT_ASPI_EXPORT extern "C" __declspec(dllexport)
#else
#define BRISOLT_ASPI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace aspi::core {

#if defined(_WIN32)
// The Windows loader holds its lock while a library's static objects are destroyed, and a
// thread that ends needs that lock, so a worker could never be joined there: the library pins
// itself in memory on first use and its object lives until the process ends.
template <typename Runtime>
Runtime& ModuleRuntime() {
  static Runtime* runtime = [] {
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&ModuleRuntime<Runtime>), &self);
    return new Runtime;
  }();
  return *runtime;
}
#else
// Stopped when the library is unloaded.
template <typename Runtime>
Runtime& ModuleRuntime() {
  static Runtime runtime;
  return runtime;
}
#endif

}  // namespace aspi::core
