/*
 * Helpers for tests that start a Windows program: NativePath turns a slash path into a backslash
 * one on drive Z:, TempDirectory makes a folder under the temp path for this process, takes copied
 * files and deletes them and itself when destroyed, and Process starts a program in a working
 * directory, waits a bounded time for its exit code and kills it if it is still running when
 * destroyed.
 */
#include "child_process.h"

#include <vector>

namespace win32_testing {

// "/tmp/a.exe" becomes "Z:\tmp\a.exe"; each byte becomes one wide character, without decoding.
std::wstring NativePath(const char* path) {
  const std::string text(path);
  std::wstring wide(text.begin(), text.end());
  if (!wide.empty() && wide.front() == L'/')
    wide.insert(0, L"Z:");
  for (wchar_t& c : wide) {
    if (c == L'/')
      c = L'\\';
  }
  return wide;
}

TempDirectory::TempDirectory(const std::wstring& name) {
  wchar_t temp[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, temp);
  // The process id in the name keeps test processes running side by side in separate folders.
  path_ = std::wstring(temp) + name + L"-" + std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW(path_.c_str(), nullptr);
}

TempDirectory::~TempDirectory() {
  WIN32_FIND_DATAW entry;
  // Deletes only the entries directly inside, then removes the folder.
  const HANDLE search = ::FindFirstFileW((path_ + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      ::DeleteFileW(File(entry.cFileName).c_str());
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(path_.c_str());
}

bool TempDirectory::Add(const std::wstring& source, const std::wstring& name) const {
  return ::CopyFileW(source.c_str(), File(name).c_str(), FALSE) != 0;
}

Process::Process(const std::wstring& program, const std::wstring& workingDirectory) {
  // The program, in quotes, is the whole command line; CreateProcessW takes a writable, null-ended
  // buffer.
  std::vector<wchar_t> commandLine(program.begin(), program.end());
  commandLine.insert(commandLine.begin(), L'"');
  commandLine.push_back(L'"');
  commandLine.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       workingDirectory.c_str(), &startup, &info_) == 0) {
    // A failed start leaves info_ holding no handles.
    info_ = {};
  }
}

Process::~Process() {
  if (!Started())
    return;
  // A zero wait tells whether it still runs; if so it is killed with code 1 before its handles are
  // closed.
  if (::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
    ::TerminateProcess(info_.hProcess, 1);
  ::CloseHandle(info_.hThread);
  ::CloseHandle(info_.hProcess);
}

std::optional<DWORD> Process::WaitForExit(std::chrono::milliseconds limit) {
  // nullopt when never started or when the limit passes first; the exit code only once the process
  // has ended.
  if (!Started() ||
      ::WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

}  // namespace win32_testing
