// The Windows services: the version as the kernel reports it, the system directory, the
// program's own directory and LoadLibraryW. Paths travel through the program as UTF-8 and are
// handed to Windows as UTF-16, so a directory with any characters works.
#include "os/os.h"
#include "os/report.h"

#include <windows.h>
// windows.h makes LoadLibrary a macro; here it is the method of os::Services.
#undef LoadLibrary

#include <cstddef>
#include <string>
#include <string_view>

namespace os {
namespace {

constexpr char kSeparator = '\\';
// Longest path that GetModuleFileNameW is asked for: the long-path limit of Windows.
constexpr DWORD kLongestPath = 32768;

std::wstring Wide(std::string_view text) {
  if (text.empty())
    return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0)
    return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty())
    return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  if (length <= 0)
    return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
  return text;
}

// A function of a system library that not every supported version has, looked up by name.
// GetProcAddress returns a generic function pointer; it goes to the exported type through the
// one type that every function pointer converts to without a warning.
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name) {
  const HMODULE module = ::GetModuleHandleW(library);
  if (module == nullptr)
    return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
using SetDllDirectoryWFn = BOOL(WINAPI*)(LPCWSTR);

// Libraries that the program or a library it loads asks for by name come from the system
// directory only: never from the current directory or PATH, and not from the program's own
// either, which is often the Downloads folder, where a page can leave a file named like a
// system library. Where the system can be told so (8 and later; Vista and 7 with their loader
// update). Older systems can only take the current directory out of the search (XP SP1 and
// later). True when the search is restricted and the loader takes the LOAD_LIBRARY_SEARCH_*
// flags.
bool RestrictLibrarySearch() {
  if (const auto setDefault =
          SystemFunction<SetDefaultDllDirectoriesFn>(L"kernel32.dll", "SetDefaultDllDirectories");
      setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0) {
    return true;
  }
  if (const auto setDirectory =
          SystemFunction<SetDllDirectoryWFn>(L"kernel32.dll", "SetDllDirectoryW");
      setDirectory != nullptr) {
    setDirectory(L"");
  }
  return false;
}

// RtlGetVersion tells the truth where GetVersionEx answers with the version that the
// program's compatibility settings ask for; systems without it (the 95 family) have only
// GetVersionEx.
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

Version KernelVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  const auto rtlGetVersion = SystemFunction<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
  if (rtlGetVersion != nullptr && rtlGetVersion(&info) == 0)
    return {info.dwMajorVersion, info.dwMinorVersion};
  OSVERSIONINFOA legacy{};
  legacy.dwOSVersionInfoSize = sizeof(legacy);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (::GetVersionExA(&legacy) == 0)
    return {};
#pragma GCC diagnostic pop
  return {legacy.dwMajorVersion, legacy.dwMinorVersion};
}

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return {};
    // A full buffer means the name was cut short: try again with more room.
    if (length < path.size()) {
      path.resize(length);
      return Narrow(path);
    }
    if (path.size() >= kLongestPath)
      return {};
    path.resize(path.size() * 2);
  }
}

// A drive and its root ("C:\\...") or a network share ("\\\\server\\..."): a path that names the
// same file whatever the current directory and drive are.
bool FullyQualified(std::wstring_view path) {
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.size() >= 3 && path[1] == L':' && separator(path[2]))
    return (path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z');
  return path.size() >= 3 && separator(path[0]) && separator(path[1]);
}

class WindowsServices final : public Services {
 public:
  // Made when the program first asks for the services, before it loads its manager.
  WindowsServices() : searchRestricted_(RestrictLibrarySearch()) {}

  Version OsVersion() const override { return KernelVersion(); }

  std::string SystemDirectory() const override {
    std::wstring directory(MAX_PATH, L'\0');
    UINT length = ::GetSystemDirectoryW(directory.data(), static_cast<UINT>(directory.size()));
    if (length >= directory.size()) {
      // The answer is the size needed, terminating zero included.
      directory.resize(length);
      length = ::GetSystemDirectoryW(directory.data(), static_cast<UINT>(directory.size()));
    }
    if (length == 0 || length >= directory.size())
      return {};
    directory.resize(length);
    return Narrow(directory);
  }

  std::string ProgramDirectory() const override {
    const std::string exe = ExecutablePath();
    const std::size_t separator = exe.find_last_of("\\/");
    if (separator == std::string::npos)
      return {};
    return exe.substr(0, separator);
  }

  std::string JoinPath(std::string_view directory, std::string_view file) const override {
    std::string path(directory);
    if (path.empty() || (path.back() != kSeparator && path.back() != '/'))
      path += kSeparator;
    path += file;
    return path;
  }

  std::string LibraryFileName(std::string_view stem) const override {
    return std::string(stem) + ".dll";
  }

  LibraryHandle LoadLibrary(const std::string& path) override {
    // The library comes from a directory the program named, never from one that the search
    // order or the current directory would pick.
    const std::wstring wide = Wide(path);
    if (!FullyQualified(wide)) {
      lastError_ = "not a full path: \"" + path + "\"";
      return nullptr;
    }
    // A library that cannot be loaded is reported to the caller, not in a system dialog.
    const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The library's own dependencies are looked for beside it, then in the system directory;
    // where the search cannot be restricted, beside it first.
    const DWORD search = searchRestricted_
                             ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                             : LOAD_WITH_ALTERED_SEARCH_PATH;
    HMODULE module = ::LoadLibraryExW(wide.c_str(), nullptr, search);
    if (module == nullptr)
      TakeError();
    ::SetErrorMode(previous);
    return module;
  }

  EntryPoint BindEntryPoint(LibraryHandle library, const char* name) override {
    if (library == nullptr)
      return nullptr;
    // Every entry point is bound through the generic pointer; the caller casts it to its type.
    const auto entry =
        reinterpret_cast<EntryPoint>(::GetProcAddress(static_cast<HMODULE>(library), name));
    if (entry == nullptr)
      TakeError();
    return entry;
  }

  void ReleaseLibrary(LibraryHandle library) override {
    if (library != nullptr)
      ::FreeLibrary(static_cast<HMODULE>(library));
  }

  std::string LastError() const override { return lastError_; }

  void ReportFailure(std::string_view line) override { os::ReportFailure(line); }

 private:
  // The system's text for the thread's last error, without its line end.
  void TakeError() {
    const DWORD code = ::GetLastError();
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    lastError_ = length != 0 && text != nullptr ? std::string(text, length)
                                                : "error " + std::to_string(code);
    if (text != nullptr)
      ::LocalFree(text);
    while (!lastError_.empty() && (lastError_.back() == '\n' || lastError_.back() == '\r'))
      lastError_.pop_back();
  }

  const bool searchRestricted_;
  std::string lastError_;
};

}  // namespace

Services& NativeServices() {
  static WindowsServices services;
  return services;
}

}  // namespace os
