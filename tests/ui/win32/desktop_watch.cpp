// What a person sees of a running program's windows, one line each time it changes: for a
// script that answers the windows with real input (xdotool under Wine) and needs what the X
// server cannot tell it, a message box's text, the main window's fields and where its Update
// button is. It only reads; it presses nothing.
//
//   desktop_watch PROGRAM.EXE SECONDS
//
// Waits for a process of that image name, then prints, tab-separated, in UTF-8 (the texts with
// their backslashes, tabs and line ends written as \\, \t and \n):
//   box WINDOW CAPTION TEXT BUTTONS     a message box once its buttons are in place; BUTTONS
//                                       are their dialog ids, comma-separated (1 OK, 6 Yes, 7 No)
//   window WINDOW TITLE version=TEXT drive=TEXT update=STATE progress=N
//                                       any other visible top-level window: the text of its
//                                       edit field, the drop-down list's shown item, the Update
//                                       button (enabled@X,Y with its centre on the screen,
//                                       disabled, or none) and the progress bar's position
//   ended CODE                          the process has ended, with this exit code
// WINDOW is the window's handle in hex. A window whose controls do not answer within a second
// is left until the next look. Exits 0 once the process has ended, 1 when none showed up or it
// did not end within SECONDS.
#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop.h"

namespace {

using namespace std::chrono_literals;
using win32_testing::ClassOf;

std::string Utf8(const std::wstring& text) {
  if (text.empty())
    return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
  return out;
}

// One field of a line: nothing in it can split the line or the fields.
std::string Field(const std::wstring& text) {
  std::string out;
  for (const char c : Utf8(text)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A message sent to another process's window, or nothing when it does not answer in time.
std::optional<LRESULT> Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_BLOCK | SMTO_ABORTIFHUNG, 1000,
                            &result) == 0) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

std::optional<std::wstring> Text(HWND window) {
  wchar_t text[1024] = {};
  if (!Ask(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text)))
    return std::nullopt;
  return std::wstring(text);
}

DWORD FindProcess(const std::wstring& image) {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return 0;
  DWORD found = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && found == 0;
       more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID != ::GetCurrentProcessId() &&
        _wcsicmp(entry.szExeFile, image.c_str()) == 0) {
      found = entry.th32ProcessID;
    }
  }
  ::CloseHandle(snapshot);
  return found;
}

struct Windows {
  DWORD processId = 0;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM data) {
  auto& windows = *reinterpret_cast<Windows*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == windows.processId && ::IsWindowVisible(window))
    windows.found.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

std::string Handle(HWND window) {
  char text[32];
  std::snprintf(text, sizeof text, "%lx",
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window)));
  return text;
}

std::optional<std::string> BoxLine(HWND box) {
  const win32_testing::SeenBox seen = win32_testing::ReadBox(box);
  if (seen.buttons.empty())
    return std::nullopt;  // not yet in place
  std::string buttons;
  for (const int id : seen.buttons) {
    if (!buttons.empty())
      buttons += ',';
    buttons += std::to_string(id);
  }
  return "box\t" + Handle(box) + "\t" + Field(seen.caption) + "\t" + Field(seen.text) + "\t" +
         buttons;
}

std::optional<std::string> WindowLine(HWND window) {
  const std::optional<std::wstring> title = Text(window);
  if (!title)
    return std::nullopt;
  std::vector<HWND> children;
  ::EnumChildWindows(window, &CollectChild, reinterpret_cast<LPARAM>(&children));
  std::wstring version, drive;
  std::string update = "none", progress = "none";
  for (HWND child : children) {
    const std::wstring cls = ClassOf(child);
    if (_wcsicmp(cls.c_str(), WC_EDITW) == 0 || _wcsicmp(cls.c_str(), WC_COMBOBOXW) == 0) {
      const std::optional<std::wstring> text = Text(child);
      if (!text)
        return std::nullopt;
      (_wcsicmp(cls.c_str(), WC_EDITW) == 0 ? version : drive) = *text;
    } else if (_wcsicmp(cls.c_str(), WC_BUTTONW) == 0) {
      const std::optional<std::wstring> text = Text(child);
      if (!text)
        return std::nullopt;
      if (*text != L"Update")
        continue;
      // Takes input: shown, enabled, and not under a modal box that disabled its window.
      if (::IsWindowVisible(child) && ::IsWindowEnabled(child) && ::IsWindowEnabled(window)) {
        RECT r;
        ::GetWindowRect(child, &r);
        update = "enabled@" + std::to_string((r.left + r.right) / 2) + "," +
                 std::to_string((r.top + r.bottom) / 2);
      } else {
        update = "disabled";
      }
    } else if (_wcsicmp(cls.c_str(), PROGRESS_CLASSW) == 0) {
      const std::optional<LRESULT> position = Ask(child, PBM_GETPOS, 0, 0);
      if (!position)
        return std::nullopt;
      progress = std::to_string(*position);
    }
  }
  return "window\t" + Handle(window) + "\t" + Field(*title) + "\tversion=" + Field(version) +
         "\tdrive=" + Field(drive) + "\tupdate=" + update + "\tprogress=" + progress;
}

void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM.EXE SECONDS\n", argv[0]);
    return 2;
  }
  // Lines end in \n alone, as the script that reads them expects.
  _setmode(_fileno(stdout), _O_BINARY);
  const std::string name(argv[1]);
  const std::wstring image(name.begin(), name.end());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));

  DWORD processId = 0;
  HANDLE process = nullptr;
  while (process == nullptr) {
    if (std::chrono::steady_clock::now() > end) {
      Print("no process " + name + " showed up");
      return 1;
    }
    if ((processId = FindProcess(image)) != 0)
      process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (process == nullptr)
      std::this_thread::sleep_for(100ms);
  }

  std::map<HWND, std::string> shown;
  while (std::chrono::steady_clock::now() <= end) {
    if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
      DWORD code = 0;
      ::GetExitCodeProcess(process, &code);
      Print("ended\t" + std::to_string(code));
      return 0;
    }
    Windows windows{processId, {}};
    ::EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows.found) {
      const std::optional<std::string> line =
          ClassOf(window) == L"#32770" ? BoxLine(window) : WindowLine(window);
      if (line && shown[window] != *line) {
        shown[window] = *line;
        Print(*line);
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  Print("the process did not end in time");
  return 1;
}
