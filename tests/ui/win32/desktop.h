// The desktop as a person sees it, through the platform's window functions: message boxes
// read and answered by a helper thread, windows found by title or text, a thread's or a
// process's top-level windows. Nothing here knows the widget set's insides.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace win32_testing {

// What a message box showed.
struct SeenBox {
  std::wstring caption;
  std::wstring text;
  bool icon = false;
  std::vector<int> buttons;  // IDOK, IDYES, IDNO ... in the order of the dialog's children
};

std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);
// A message box's caption, text, icon and buttons.
SeenBox ReadBox(HWND box);

// Visible top-level windows of a thread (or of a process) whose class is a message box's.
std::vector<HWND> BoxesOfThread(DWORD threadId);
std::vector<HWND> BoxesOfProcess(DWORD processId);
// Visible top-level windows of a process with exactly this title.
HWND TopLevelWindowOf(DWORD processId, const std::wstring& title);
// A descendant of a window with this class and text.
HWND ChildWithText(HWND parent, const std::wstring& className, const std::wstring& text);

// Presses a button of a message box as a click would: the box ends with that answer.
void Press(HWND box, int button);

// Polls a condition every few milliseconds until it holds or the time runs out.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// A helper thread that answers the message boxes of one thread in the order given, and keeps
// what each box showed. A box without a scripted answer stays open.
class BoxAnswerer {
 public:
  // `onBox` runs on the helper thread when a box opens, before it is answered.
  BoxAnswerer(DWORD threadId, std::vector<int> answers, std::function<void(HWND box)> onBox = {});
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  std::vector<SeenBox> Seen() const;

 private:
  void Run();

  DWORD threadId_;
  std::vector<int> answers_;
  std::function<void(HWND box)> onBox_;
  std::vector<HWND> handled_;
  mutable std::mutex mutex_;
  std::vector<SeenBox> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace win32_testing
