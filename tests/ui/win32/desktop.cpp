/*
 * Finds message boxes and titled windows by running enumeration callbacks that fill a Search or
 * vector passed through the LPARAM, and reads a box's caption, text, icon and buttons with
 * messages that work across processes. BoxAnswerer starts its helper thread in the initialiser
 * list; thread_ is declared last, so every other member is built first. Run checks every 20 ms,
 * records each box once its buttons exist, and presses the answer at the box's position among
 * those seen. The destructor sets stop_ and joins, so a pending sleep or onBox_ call finishes
 * first.
 */
#include "desktop.h"

#include <algorithm>

namespace win32_testing {

namespace {

// Message boxes use the system's dialog class; the comparison is exact, as wide strings.
constexpr const wchar_t* kBoxClass = L"#32770";

struct Search {
  DWORD processId = 0;
  std::wstring title;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectBox(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  // A processId of 0 accepts any process: BoxesOfThread leaves it 0, since EnumThreadWindows
  // already limits the walk to one thread.
  if ((search.processId == 0 || process == search.processId) && ::IsWindowVisible(window) &&
      ClassOf(window) == kBoxClass) {
    search.found.push_back(window);
  }
  return TRUE;
}

BOOL CALLBACK CollectTitled(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  // The title must match exactly, case included.
  if (process == search.processId && ::IsWindowVisible(window) && TextOf(window) == search.title)
    search.found.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  ::EnumChildWindows(parent, &CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

}  // namespace

std::wstring TextOf(HWND window) {
  // Longer texts are cut to 1023 characters; on failure or after the 2-second timeout the zeroed
  // buffer yields an empty string.
  wchar_t text[1024] = {};
  // WM_GETTEXT works across processes, where GetWindowText reads only a cached caption.
  ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 2000,
                        nullptr);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

SeenBox ReadBox(HWND box) {
  SeenBox seen;
  seen.caption = TextOf(box);
  for (HWND child : Children(box)) {
    const std::wstring cls = ClassOf(child);
    const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
    if (_wcsicmp(cls.c_str(), L"Static") == 0) {
      // SS_ICON is a type value, not a flag, so the masked type is compared; once one visible icon
      // with a handle is seen, icon stays true.
      if ((style & SS_TYPEMASK) == SS_ICON) {
        seen.icon = seen.icon ||
                    (::IsWindowVisible(child) && ::SendMessageW(child, STM_GETICON, 0, 0) != 0);
      } else if (const std::wstring text = TextOf(child); !text.empty()) {
        // With several Static texts, the last non-empty one becomes the box's text.
        seen.text = text;
      }
    } else if (_wcsicmp(cls.c_str(), L"Button") == 0 && ::IsWindowVisible(child)) {
      seen.buttons.push_back(::GetDlgCtrlID(child));
    }
  }
  return seen;
}

std::vector<HWND> BoxesOfThread(DWORD threadId) {
  Search search;
  ::EnumThreadWindows(threadId, &CollectBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> BoxesOfProcess(DWORD processId) {
  Search search;
  search.processId = processId;
  ::EnumWindows(&CollectBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND TopLevelWindowOf(DWORD processId, const std::wstring& title) {
  Search search;
  search.processId = processId;
  search.title = title;
  ::EnumWindows(&CollectTitled, reinterpret_cast<LPARAM>(&search));
  // With several matches, the first one EnumWindows reports is returned.
  return search.found.empty() ? nullptr : search.found.front();
}

HWND ChildWithText(HWND parent, const std::wstring& className, const std::wstring& text) {
  for (HWND child : Children(parent)) {
    if (_wcsicmp(ClassOf(child).c_str(), className.c_str()) == 0 && TextOf(child) == text)
      return child;
  }
  return nullptr;
}

// Posted, so the caller returns without waiting for the box's thread to handle the click.
void Press(HWND box, int button) {
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(box, button)));
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // The condition is always tried once: with a limit of 0, a true condition still returns true.
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

BoxAnswerer::BoxAnswerer(DWORD threadId, std::vector<int> answers,
                         std::function<void(HWND box)> onBox)
    : threadId_(threadId),
      answers_(std::move(answers)),
      onBox_(std::move(onBox)),
      thread_([this] { Run(); }) {}

BoxAnswerer::~BoxAnswerer() {
  stop_ = true;
  thread_.join();
}

std::vector<SeenBox> BoxAnswerer::Seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void BoxAnswerer::Run() {
  while (!stop_) {
    for (HWND box : BoxesOfThread(threadId_)) {
      // handled_ is touched only by the helper thread, so it needs no lock.
      if (std::find(handled_.begin(), handled_.end(), box) != handled_.end())
        continue;
      // A box is read once its text is in place.
      SeenBox seen = ReadBox(box);
      // Not marked handled, so a box whose buttons are not yet there is read again on the next
      // pass.
      if (seen.buttons.empty())
        continue;
      handled_.push_back(box);
      if (onBox_)
        onBox_(box);
      std::size_t index = 0;
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(seen));
        index = seen_.size() - 1;
      }
      // The third box seen takes answers_[2]; with only two answers it stays open.
      if (index < answers_.size())
        Press(box, answers_[index]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace win32_testing
