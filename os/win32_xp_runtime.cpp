// The compiler's thread runtime, linked into brisolt.exe, measures time with GetTickCount64,
// which Windows has only since Vista. The program names its own implementation of that import
// here, so the executable asks Windows XP for nothing it lacks: the system's function where it
// exists, and otherwise the performance counter, which every version has.
#include <windows.h>

namespace {

using TickCount64Fn = ULONGLONG(WINAPI*)();

ULONGLONG WINAPI PerformanceCounterMs() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  if (::QueryPerformanceFrequency(&frequency) == 0 || frequency.QuadPart <= 0 ||
      ::QueryPerformanceCounter(&counter) == 0) {
    return ::GetTickCount();
  }
  const auto ticks = static_cast<ULONGLONG>(counter.QuadPart);
  const auto perSecond = static_cast<ULONGLONG>(frequency.QuadPart);
  // Whole seconds and the rest apart, so that the product cannot overflow.
  return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

ULONGLONG WINAPI TickCount64() {
  static const TickCount64Fn system = [] {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    // GetProcAddress returns a generic function pointer; it goes to the exported type through
    // the one type that every function pointer converts to without a warning.
    return kernel == nullptr ? nullptr
                             : reinterpret_cast<TickCount64Fn>(reinterpret_cast<void (*)()>(
                                   ::GetProcAddress(kernel, "GetTickCount64")));
  }();
  return system != nullptr ? system() : PerformanceCounterMs();
}

}  // namespace

// The import slot that the runtime's call goes through, under the name the linker gives it.
#if defined(_WIN64)
extern "C" const TickCount64Fn brisolt_tick_count_64 __asm__("__imp_GetTickCount64") = &TickCount64;
#else
extern "C" const TickCount64Fn brisolt_tick_count_64 __asm__("__imp__GetTickCount64@0") =
    &TickCount64;
#endif
