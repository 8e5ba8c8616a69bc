// The Win32 widget set on real windows: user input reaches the components as their events,
// timers tick only from message processing, the main loop ends where the framework says,
// message boxes in the two styles, the title bar's system menu, Tab, and the instance guard.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "desktop.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/message_styles.h"
#include "ui/timer.h"
#include "ui/win32/win32_widget_set.h"

namespace {

using namespace std::chrono_literals;
using win32_testing::BoxAnswerer;

class TestForm final : public ui::TForm {
 public:
  explicit TestForm(ui::Application& app) : ui::TForm(app) {
    SetClientSize(300, 200);
    SetBorderStyle(ui::BorderStyle::kSingle);
    SetBorderIcons({ui::BorderIcon::kSystemMenu, ui::BorderIcon::kMinimize});
    combo.SetBounds({8, 8, 200, 21});
    combo.SetStyle(ui::ComboStyle::kDropDownList);
    combo.SetTabOrder(0);
    for (const char* item : {"first", "second", "third"})
      combo.AddItem(item);
    combo.OnChange = [this](ui::TComponent&) { ++changes; };
    panel.SetBounds({8, 40, 200, 50});
    panel.SetTabOrder(1);
    button.SetBounds({8, 8, 80, 30});
    button.SetCaption("Press");
    button.SetTabOrder(1);
    button.OnClick = [this](ui::TComponent&) { ++clicks; };
    other.SetBounds({100, 8, 80, 30});
    other.SetCaption("Other");
    other.SetTabOrder(0);
    edit.SetBounds({8, 100, 100, 21});
    edit.SetReadOnly(true);
    edit.SetTabStop(false);
    edit.OnClick = [this](ui::TComponent&) { ++editClicks; };
    OnClose = [this](ui::TComponent&, ui::CloseAction&) { ++closes; };
  }

  ui::TComboBox combo{*this, this};
  ui::TPanel panel{*this, this};
  ui::TButton button{*this, &panel};
  ui::TButton other{*this, &panel};
  ui::TEdit edit{*this, this};
  int changes = 0;
  int clicks = 0;
  int editClicks = 0;
  int closes = 0;
};

struct WidgetSetTest : ::testing::Test {
  WidgetSetTest() {
    app.SetTitle(kTitle);
    form.Show();
    app.ProcessMessages();
  }
  HWND Window(const ui::TControl& c) const { return ws.Window(c); }
  LRESULT Send(const ui::TControl& c, UINT message, WPARAM wp = 0, LPARAM lp = 0) {
    return ::SendMessageW(Window(c), message, wp, lp);
  }

  static constexpr const char* kTitle = "Brisolt widget set test";
  ui::win32::Win32WidgetSet ws;
  ui::Application app{ws};
  TestForm& form = app.CreateForm<TestForm>();
};

TEST_F(WidgetSetTest, TheUsersChoiceInTheListIsAnEventAndTheProgramsIsNot) {
  form.combo.SetItemIndex(1);
  EXPECT_EQ(Send(form.combo, CB_GETCURSEL), 1);
  EXPECT_EQ(form.changes, 0);

  Send(form.combo, WM_KEYDOWN, VK_DOWN);  // the user moves the choice down by one
  EXPECT_EQ(form.combo.ItemIndex(), 2);
  EXPECT_EQ(form.changes, 1);

  // A choice the component turns down leaves the list showing the component's item.
  form.combo.SetEnabled(false);
  Send(form.combo, WM_KEYDOWN, VK_UP);
  EXPECT_EQ(form.combo.ItemIndex(), 2);
  EXPECT_EQ(::SendMessageW(Window(form.combo), CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(form.changes, 1);
}

TEST_F(WidgetSetTest, ClicksOnButtonsInsideAPanelReachTheirHandlers) {
  Send(form.button, BM_CLICK);
  EXPECT_EQ(form.clicks, 1);
  form.panel.SetEnabled(false);  // a disabled parent takes no clicks for its buttons
  Send(form.button, BM_CLICK);
  EXPECT_EQ(form.clicks, 1);
}

TEST_F(WidgetSetTest, APressAndReleaseInsideTheEditIsItsClick) {
  Send(form.edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  Send(form.edit, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(form.editClicks, 1);
  Send(form.edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  Send(form.edit, WM_LBUTTONUP, 0, MAKELPARAM(500, 5));  // released outside
  Send(form.edit, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));    // no press before it
  EXPECT_EQ(form.editClicks, 1);
}

TEST_F(WidgetSetTest, MessageProcessingHandlesEverythingPendingInOnePass) {
  for (int i = 0; i < 3; ++i)
    ::PostMessageW(Window(form.button), BM_CLICK, 0, 0);
  EXPECT_EQ(form.clicks, 0);
  app.ProcessMessages();
  EXPECT_EQ(form.clicks, 3);
}

TEST_F(WidgetSetTest, TimerTicksArriveOnlyFromMessageProcessingAndMissedOnesComeAsOne) {
  ui::TTimer timer(form);
  int ticks = 0;
  timer.OnTimer = [&](ui::TComponent&) { ++ticks; };
  timer.SetInterval(50);
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(ticks, 0);
  // Eight intervals went by unprocessed: they arrive as one tick. Only a pass that itself
  // outlasts an interval (a loaded machine) may see the next one fall due.
  const auto before = std::chrono::steady_clock::now();
  app.ProcessMessages();
  const auto pass = std::chrono::steady_clock::now() - before;
  EXPECT_GE(ticks, 1);
  EXPECT_LE(ticks, 1 + static_cast<int>(pass / 50ms)) << "the missed ticks came one by one";
  const int seen = ticks;

  timer.SetEnabled(false);
  std::this_thread::sleep_for(150ms);
  app.ProcessMessages();
  EXPECT_EQ(ticks, seen);
}

TEST_F(WidgetSetTest, TheMainLoopEndsWhenControlReturnsToItAfterATerminateRequest) {
  ui::TTimer timer(form);
  timer.SetInterval(20);
  bool handlerFinished = false;
  timer.OnTimer = [&](ui::TComponent&) {
    app.Terminate();
    app.ProcessMessages();  // the running handler goes on to its end
    handlerFinished = true;
  };
  app.Run();
  EXPECT_TRUE(handlerFinished);
  EXPECT_TRUE(app.Terminated());
}

TEST_F(WidgetSetTest, AnExceptionInAHandlerLeavesTheMainLoop) {
  form.button.OnClick = [](ui::TComponent&) { throw ui::Exception("from a handler"); };
  ::PostMessageW(Window(form.button), BM_CLICK, 0, 0);
  EXPECT_THROW(app.Run(), ui::Exception);
}

TEST_F(WidgetSetTest, AnExceptionInATimerClosesTheOpenBoxAndLeavesIt) {
  ui::TTimer timer(form);
  timer.SetInterval(50);
  timer.OnTimer = [](ui::TComponent&) { throw std::runtime_error("from a tick"); };
  BoxAnswerer user(::GetCurrentThreadId(), {});  // nobody answers: the exception ends the box
  EXPECT_THROW(app.MessageBox(ui::InformationBox("waiting")), std::runtime_error);
  EXPECT_TRUE(win32_testing::BoxesOfThread(::GetCurrentThreadId()).empty());
}

TEST_F(WidgetSetTest, MessageBoxesInTheTwoStylesWithTimersTickingWhileOpen) {
  ui::TTimer timer(form);
  timer.SetInterval(20);
  int ticks = 0;
  timer.OnTimer = [&](ui::TComponent&) { ++ticks; };
  // The user thinks a little before each answer.
  BoxAnswerer user(::GetCurrentThreadId(), {IDNO, IDOK},
                   [](HWND) { std::this_thread::sleep_for(300ms); });

  EXPECT_EQ(app.MessageBox(ui::InformationBox("Go on?", ui::MessageButtons::kYesNo)),
            ui::ModalResult::kNo);
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(app.MessageBox(ui::PlainBox("Error 911!\nPlease contact your vendor!")),
            ui::ModalResult::kOk);

  const auto seen = user.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, L"Dorvane");
  EXPECT_EQ(seen[0].text, L"Go on?");
  EXPECT_TRUE(seen[0].icon);
  EXPECT_EQ(seen[0].buttons, (std::vector<int>{IDYES, IDNO}));
  // No caption of its own: the platform's default title.
  EXPECT_EQ(seen[1].caption, L"Error");
  EXPECT_EQ(seen[1].text, L"Error 911!\nPlease contact your vendor!");
  EXPECT_FALSE(seen[1].icon);
  EXPECT_EQ(seen[1].buttons, std::vector<int>{IDOK});
}

TEST_F(WidgetSetTest, WithoutTheSystemMenuTheWindowHasNoCloseAndKeepsItsClientSize) {
  const HWND window = Window(form);
  RECT before;
  ::GetClientRect(window, &before);
  EXPECT_EQ(before.right, 300);
  EXPECT_EQ(before.bottom, 200);

  form.SetBorderIcons({ui::BorderIcon::kMinimize});
  EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU, 0);
  RECT after;
  ::GetClientRect(window, &after);
  EXPECT_EQ(after.right, 300);
  EXPECT_EQ(after.bottom, 200);
  ::SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(form.closes, 0);

  form.SetBorderIcons({ui::BorderIcon::kSystemMenu, ui::BorderIcon::kMinimize});
  EXPECT_NE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU, 0);
  ::SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(form.closes, 1);
}

TEST_F(WidgetSetTest, TabFollowsTheTabOrderIntoPanelsAndSkipsWhatIsNoTabStop) {
  ::SetForegroundWindow(Window(form));
  form.combo.SetFocus();
  app.ProcessMessages();
  ASSERT_EQ(::GetFocus(), Window(form.combo));
  // Tab, with Shift held down for the way back.
  auto tab = [&](bool backwards) {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_SHIFT] = backwards ? 0x80 : 0;
    ::SetKeyboardState(keys);
    ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    app.ProcessMessages();
    keys[VK_SHIFT] = 0;
    ::SetKeyboardState(keys);
    return ::GetFocus();
  };
  // The panel's buttons by their own tab order, then round again; the edit is no tab stop.
  EXPECT_EQ(tab(false), Window(form.other));
  EXPECT_EQ(tab(false), Window(form.button));
  EXPECT_EQ(tab(false), Window(form.combo));
  EXPECT_EQ(tab(true), Window(form.button));
}

TEST_F(WidgetSetTest, ASecondStartFindsTheFirstByTitleRestoresItAndCreatesNothing) {
  const HWND application = ws.AppWindow();
  ::ShowWindow(application, SW_MINIMIZE);
  app.ProcessMessages();
  ASSERT_TRUE(::IsIconic(application));
  EXPECT_FALSE(::IsWindowVisible(Window(form)));

  ui::win32::Win32WidgetSet second;
  EXPECT_FALSE(second.BringRunningInstanceForward("no program has this title"));
  EXPECT_TRUE(second.BringRunningInstanceForward("BRISOLT Widget Set Test"));
  EXPECT_EQ(second.AppWindow(), nullptr);
  app.ProcessMessages();
  EXPECT_FALSE(::IsIconic(application));
  EXPECT_TRUE(::IsWindowVisible(Window(form)));
}

}  // namespace

namespace {

// The running instance is the one that took the session's guard first: a second start ends at
// the guard even while the first has no window yet, and the guard goes with the first.
TEST(SingleInstance, ASecondStartEndsAtTheGuardBeforeTheFirstHasAWindow) {
  const std::string title = "Brisolt guard test " + std::to_string(::GetCurrentProcessId());
  {
    ui::win32::Win32WidgetSet first;
    EXPECT_FALSE(first.BringRunningInstanceForward(title));
    EXPECT_EQ(first.AppWindow(), nullptr);
    ui::win32::Win32WidgetSet second;
    EXPECT_TRUE(second.BringRunningInstanceForward(title));
    ui::win32::Win32WidgetSet another;
    EXPECT_FALSE(another.BringRunningInstanceForward(title + " of another program"));
  }
  ui::win32::Win32WidgetSet afterwards;
  EXPECT_FALSE(afterwards.BringRunningInstanceForward(title));
}

}  // namespace
