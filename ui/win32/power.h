// Keeping the machine awake while a drive programs its flash: a system that sleeps then cuts
// the drive's power in the middle of it. SetThreadExecutionState, which every supported system
// has, tells the idle timer that the system is in use; from Windows 7 on, a power request also
// names the reason where the system lists what keeps it awake. The request functions are
// looked up at run time, as the session-end reason is, so that the program still starts on
// Windows XP. Systems before Vista also ask every window before they suspend; a window of ours
// denies that meanwhile (RefusalWhileHeld, session_end.h).
#pragma once

#include <windows.h>

#include <string>

namespace ui::win32 {

// The reason a power request takes, in its simple-string form.
struct PowerRequestReason {
  ULONG version = 0;
  DWORD flags = 0;
  union {
    struct {
      HMODULE module;
      ULONG id;
      ULONG count;
      LPWSTR* strings;
    } detailed;
    LPWSTR simple;
  } text{};
};
inline constexpr ULONG kPowerReasonVersion = 0;
inline constexpr DWORD kPowerReasonSimpleString = 0x1;
// The kind of power request that keeps the system out of sleep.
inline constexpr int kPowerRequestSystemRequired = 1;

struct PowerFunctions {
  using SetExecutionStateFn = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE flags);
  using CreateRequestFn = HANDLE(WINAPI*)(PowerRequestReason* reason);
  using ChangeRequestFn = BOOL(WINAPI*)(HANDLE request, int type);
  using CloseFn = BOOL(WINAPI*)(HANDLE object);

  SetExecutionStateFn setExecutionState = nullptr;
  // Null where the system has no power requests.
  CreateRequestFn createRequest = nullptr;
  ChangeRequestFn setRequest = nullptr;
  ChangeRequestFn clearRequest = nullptr;
  CloseFn close = nullptr;
};

// The system's own functions; the request functions only where all of them are there.
PowerFunctions SystemPowerFunctions();

// The system held awake from Begin to End (or to the hold's end, whichever comes first).
class AwakeHold {
 public:
  explicit AwakeHold(PowerFunctions functions) : functions_(functions) {}
  ~AwakeHold() { End(); }
  AwakeHold(const AwakeHold&) = delete;
  AwakeHold& operator=(const AwakeHold&) = delete;

  void Begin(const std::wstring& why);
  void End();

 private:
  PowerFunctions functions_;
  bool held_ = false;
  HANDLE request_ = nullptr;
  std::wstring reason_;  // the request may read it for as long as it stands
};

}  // namespace ui::win32
