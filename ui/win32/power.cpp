/*
 * Fills the power function table from the system and holds the machine awake between Begin and
 * End. The execution state is used whenever it is present, and a power request is added when the
 * system offers one.
 */
#include "ui/win32/power.h"

#include "ui/win32/system_function.h"

namespace ui::win32 {

PowerFunctions SystemPowerFunctions() {
  PowerFunctions functions;
  functions.setExecutionState = &::SetThreadExecutionState;
  const auto create =
      SystemFunction<PowerFunctions::CreateRequestFn>(L"kernel32.dll", "PowerCreateRequest");
  const auto set =
      SystemFunction<PowerFunctions::ChangeRequestFn>(L"kernel32.dll", "PowerSetRequest");
  const auto clear =
      SystemFunction<PowerFunctions::ChangeRequestFn>(L"kernel32.dll", "PowerClearRequest");
  // Either all three request functions are taken or none: a partial set leaves createRequest null,
  // so Begin falls back to the execution state alone.
  if (create != nullptr && set != nullptr && clear != nullptr) {
    functions.createRequest = create;
    functions.setRequest = set;
    functions.clearRequest = clear;
    functions.close = &::CloseHandle;
  }
  return functions;
}

void AwakeHold::Begin(const std::wstring& why) {
  if (held_)
    return;
  // held_ is set before the request is tried, so End still resets the execution state when no
  // request could be made.
  held_ = true;
  if (functions_.setExecutionState != nullptr)
    functions_.setExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  if (functions_.createRequest == nullptr)
    return;
  reason_ = why;
  PowerRequestReason reason;
  reason.version = kPowerReasonVersion;
  reason.flags = kPowerReasonSimpleString;
  reason.text.simple = reason_.data();
  const HANDLE request = functions_.createRequest(&reason);
  if (request == nullptr || request == INVALID_HANDLE_VALUE)
    return;
  // A request that is not set holds nothing: it goes at once.
  if (functions_.setRequest(request, kPowerRequestSystemRequired) == FALSE) {
    functions_.close(request);
    return;
  }
  request_ = request;
}

void AwakeHold::End() {
  if (!held_)
    return;
  held_ = false;
  if (request_ != nullptr) {
    functions_.clearRequest(request_, kPowerRequestSystemRequired);
    functions_.close(request_);
    request_ = nullptr;
  }
  if (functions_.setExecutionState != nullptr)
    functions_.setExecutionState(ES_CONTINUOUS);
}

}  // namespace ui::win32
