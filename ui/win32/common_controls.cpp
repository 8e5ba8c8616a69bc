#include "ui/win32/common_controls.h"

#include <windows.h>

#include <commctrl.h>

#include <string>

namespace ui::win32 {
namespace {

using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

std::wstring SystemLibraryPath(const wchar_t* name) {
  std::wstring directory(MAX_PATH, L'\0');
  const UINT length = ::GetSystemDirectoryW(directory.data(), static_cast<UINT>(directory.size()));
  if (length == 0 || length >= directory.size())
    return {};
  directory.resize(length);
  return directory + L"\\" + name;
}

}  // namespace

bool LoadSystemCommonControls() {
  const std::wstring path = SystemLibraryPath(L"comctl32.dll");
  if (path.empty())
    return false;
  // Its own dependencies come from the system directory too.
  const HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr)
    return false;
  // GetProcAddress returns a generic function pointer; it goes to the exported type through the
  // one type that every function pointer converts to without a warning.
  const auto init = reinterpret_cast<InitCommonControlsExFn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(library, "InitCommonControlsEx")));
  if (init == nullptr)
    return false;
  const INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
  return init(&controls) != 0;
}

}  // namespace ui::win32
