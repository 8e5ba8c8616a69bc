#include "ui/win32/power.h"

namespace ui::win32 {
namespace {

// GetProcAddress returns a generic function pointer; it goes to the exported type through the
// one type that every function pointer converts to without a warning.
template <class Fn>
Fn Lookup(HMODULE module, const char* name) {
  return module == nullptr
             ? nullptr
             : reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace

PowerFunctions SystemPowerFunctions() {
  PowerFunctions functions;
  functions.setExecutionState = &::SetThreadExecutionState;
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const auto create = Lookup<PowerFunctions::CreateRequestFn>(kernel, "PowerCreateRequest");
  const auto set = Lookup<PowerFunctions::ChangeRequestFn>(kernel, "PowerSetRequest");
  const auto clear = Lookup<PowerFunctions::ChangeRequestFn>(kernel, "PowerClearRequest");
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
