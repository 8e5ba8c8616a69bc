// brisolt.exe as a user runs it, beside the simulated manager built as wnaspi32.dll, in a
// directory whose name is not ASCII and started from another working directory: the rights
// prompt, a second start while the first runs (once at the prompt, once minimised), Update,
// the success message and exit code 0. Beside the manager that ships with it and without a
// drive, or beside a window that only carries its title, it starts and shows the ASPI
// failure. The test is a separate process that drives the program's windows as a person
// would.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "child_process.h"
#include "desktop.h"

namespace {

using namespace std::chrono_literals;
using namespace win32_testing;

const std::wstring kTitle = L"VYK Brisolt";
const std::wstring kCaption = L" Dorvane v2.6-2M";
const std::wstring kRights =
    L"User is required to have Administrator rights in order to execute the firmware flash "
    L"utility successfully.";
const std::wstring kCompleted =
    L"The device update has completed successfully.\nPlease re-boot your computer.";
const std::wstring kAspiFail = L"Initialize ASPI fail or No device is attached!";

// The first message box of the process; fails the test with the text of any other box.
HWND WaitForBox(const Process& program, const std::wstring& text, std::chrono::milliseconds limit) {
  HWND box = nullptr;
  WaitFor(
      [&] {
        const auto boxes = BoxesOfProcess(program.Id());
        box = boxes.empty() ? nullptr : boxes.front();
        return box != nullptr && !ReadBox(box).buttons.empty();
      },
      limit);
  if (box != nullptr) {
    EXPECT_EQ(ReadBox(box).text, text);
  }
  return box;
}

struct TitleCount {
  std::wstring title;
  int n = 0;
};

// A lambda converts only to a function of the default calling convention, which 32-bit
// Windows' callbacks do not use.
BOOL CALLBACK CountTitled(HWND window, LPARAM data) {
  auto& c = *reinterpret_cast<TitleCount*>(data);
  if (_wcsicmp(TextOf(window).c_str(), c.title.c_str()) == 0)
    ++c.n;
  return TRUE;
}

int WindowsTitled(const std::wstring& title) {
  TitleCount count{title};
  ::EnumWindows(&CountTitled, reinterpret_cast<LPARAM>(&count));
  return count.n;
}

// A second start finds the first, brings it forward and ends at once with 0.
void StartSecondInstance(const TempDirectory& dir, const std::wstring& workingDirectory) {
  Process second(dir.File(L"brisolt.exe"), workingDirectory);
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.WaitForExit(20s), std::optional<DWORD>(0));
  EXPECT_EQ(WindowsTitled(kTitle), 1);
}

void ExpectStyle(HWND box, const std::wstring& caption, bool icon,
                 const std::vector<int>& buttons) {
  const SeenBox seen = ReadBox(box);
  EXPECT_EQ(seen.caption, caption);
  EXPECT_EQ(seen.icon, icon);
  EXPECT_EQ(seen.buttons, buttons);
}

// A program that cannot use its manager shows the plain ASPI failure message, and ends with 0
// once it is answered.
void ExpectAspiFailureAndExitZero(const TempDirectory& dir) {
  Process program(dir.File(L"brisolt.exe"), dir.Path());
  ASSERT_TRUE(program.Started());
  const HWND box = WaitForBox(program, kAspiFail, 60s);
  ASSERT_NE(box, nullptr) << "no ASPI failure message";
  // No caption of its own: the platform's default title.
  ExpectStyle(box, L"Error", false, {IDOK});
  Press(box, IDOK);
  EXPECT_EQ(program.WaitForExit(30s), std::optional<DWORD>(0));
}

// A file manager's window on a folder named like the program carries the program's title: it is
// not a running instance, and the program starts (here without a manager beside it).
TEST(Smoke, AWindowOfAnotherClassWithTheProgramsTitleDoesNotKeepItFromStarting) {
  WNDCLASSW folderClass{};
  folderClass.lpfnWndProc = &::DefWindowProcW;
  folderClass.hInstance = ::GetModuleHandleW(nullptr);
  folderClass.lpszClassName = L"CabinetWClass";
  ASSERT_NE(::RegisterClassW(&folderClass), 0);
  const HWND folder =
      ::CreateWindowExW(0, folderClass.lpszClassName, kTitle.c_str(), WS_OVERLAPPEDWINDOW, 0, 0,
                        200, 100, nullptr, nullptr, folderClass.hInstance, nullptr);
  ASSERT_NE(folder, nullptr);

  const TempDirectory dir(L"VYK Brisolt");
  ASSERT_TRUE(dir.Add(NativePath(BRISOLT_EXECUTABLE), L"brisolt.exe"));
  ExpectAspiFailureAndExitZero(dir);

  ::DestroyWindow(folder);
  ::UnregisterClassW(folderClass.lpszClassName, folderClass.hInstance);
}

// The manager that ships beside the program, on a machine without an optical drive.
TEST(Smoke, BesideOurPassThroughManagerWithoutADriveTheProgramShowsTheAspiFailure) {
  const TempDirectory dir(L"Brisolt ohne Laufwerk");
  ASSERT_TRUE(dir.Add(NativePath(BRISOLT_EXECUTABLE), L"brisolt.exe"));
  ASSERT_TRUE(dir.Add(NativePath(BRISOLT_SPTI_DLL), L"wnaspi32.dll"));
  ExpectAspiFailureAndExitZero(dir);
}

TEST(Smoke, UpdateFromANonAsciiDirectoryEndsWithTheSuccessMessageAndExitCodeZero) {
  const TempDirectory dir(L"Brisolt Pr\u00fcfung \u30c9\u30e9\u30a4\u30d6");
  ASSERT_TRUE(dir.Add(NativePath(BRISOLT_EXECUTABLE), L"brisolt.exe"));
  ASSERT_TRUE(dir.Add(NativePath(BRISOLT_SIM_DLL), L"wnaspi32.dll"));
  // The working directory holds no manager: the program finds its own beside itself.
  const TempDirectory elsewhere(L"brisolt-elsewhere");

  Process first(dir.File(L"brisolt.exe"), elsewhere.Path());
  ASSERT_TRUE(first.Started());

  const HWND rights = WaitForBox(first, kRights, 60s);
  ASSERT_NE(rights, nullptr) << "no rights prompt";
  ExpectStyle(rights, L"Dorvane", true, {IDYES, IDNO});

  // The watchdog ends the program 22 seconds after its window was made: the second starts
  // and the click come well before that.
  {
    SCOPED_TRACE("second start while the first shows its prompt");
    StartSecondInstance(dir, elsewhere.Path());
    EXPECT_EQ(::GetForegroundWindow(), rights);
  }
  Press(rights, IDYES);

  HWND form = nullptr;
  ASSERT_TRUE(
      WaitFor([&] { return (form = TopLevelWindowOf(first.Id(), kCaption)) != nullptr; }, 30s));
  RECT client;
  ::GetClientRect(form, &client);
  EXPECT_EQ(client.right, 297);
  EXPECT_EQ(client.bottom, 152);
  const HWND update = ChildWithText(form, L"Button", L"Update");
  ASSERT_NE(update, nullptr);
  ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(update) && ::IsWindowEnabled(update); }, 10s));

  {
    SCOPED_TRACE("second start while the first is minimised");
    const HWND application = TopLevelWindowOf(first.Id(), kTitle);
    ASSERT_NE(application, nullptr);
    ::PostMessageW(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitFor([&] { return ::IsIconic(application) && !::IsWindowVisible(form); }, 10s));
    StartSecondInstance(dir, elsewhere.Path());
    EXPECT_TRUE(WaitFor([&] { return !::IsIconic(application) && ::IsWindowVisible(form); }, 10s));
  }

  ::PostMessageW(update, BM_CLICK, 0, 0);
  const HWND done = WaitForBox(first, kCompleted, 120s);
  ASSERT_NE(done, nullptr) << "no success message";
  ExpectStyle(done, L"Dorvane", true, {IDOK});
  Press(done, IDOK);

  EXPECT_EQ(first.WaitForExit(30s), std::optional<DWORD>(0));
}

}  // namespace
