// Test programs started as separate processes, and the build tree's paths in the form the
// platform's functions take (under Wine the build tree lies on drive Z:).
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

namespace win32_testing {

// A path of the build tree as Windows names it: a POSIX path goes to drive Z:, which Wine maps
// to the root of the host's file system.
std::wstring NativePath(const char* path);

// A fresh directory under the temporary directory, removed with its files.
class TempDirectory {
 public:
  explicit TempDirectory(const std::wstring& name);
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::wstring& Path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
  // Copies a file in under a name of its own; false when the copy fails.
  bool Add(const std::wstring& source, const std::wstring& name) const;

 private:
  std::wstring path_;
};

class Process {
 public:
  // Starts a program with no arguments in a working directory; Started() says whether it ran.
  Process(const std::wstring& program, const std::wstring& workingDirectory);
  ~Process();  // ends a program that still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return info_.hProcess != nullptr; }
  DWORD Id() const { return info_.dwProcessId; }
  // The exit code once the program has ended within the time given; none otherwise.
  std::optional<DWORD> WaitForExit(std::chrono::milliseconds limit);

 private:
  PROCESS_INFORMATION info_{};
};

}  // namespace win32_testing
