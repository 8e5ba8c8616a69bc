// Keeps Wine's virtual desktop open between the Windows test programs, which run one after
// another. Wine closes a desktop about a second after the last program on it ends (it unlinks
// the desktop's name and tells its owner to quit): a test program that starts in that second
// gets windows on a desktop that is going away, and none of them can be made. A program that
// holds a hidden window on the desktop for the whole run keeps it from ever being left empty.
//
// Runs until its standard input ends (the test run holds that pipe open), then ends.
#include <windows.h>

#include <cstdio>

namespace {

LRESULT CALLBACK AnchorProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE)
    return 0;  // the desktop's own shutdown asks every window; this one stays until told
  return ::DefWindowProcW(window, message, w, l);
}

DWORD WINAPI WaitForEndOfInput(LPVOID mainThread) {
  char buffer[64];
  DWORD read = 0;
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  while (::ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read != 0) {
  }
  ::PostThreadMessageW(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(mainThread)), WM_QUIT, 0, 0);
  return 0;
}

}  // namespace

int main() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = AnchorProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"BrisoltDesktopAnchor";
  if (::RegisterClassW(&windowClass) == 0)
    return 1;
  // A top-level window, never shown: it makes this thread a user of the desktop.
  const HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1,
                                        nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr)
    return 1;
  std::printf("desktop anchor: holding the desktop\n");
  std::fflush(stdout);
  const auto self = reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(::GetCurrentThreadId()));
  const HANDLE reader = ::CreateThread(nullptr, 0, WaitForEndOfInput, self, 0, nullptr);
  if (reader == nullptr)
    return 1;
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ::DestroyWindow(window);
  ::CloseHandle(reader);
  return 0;
}
