// The session's end and the system's sleep on Windows: refused by the program's windows while
// critical work runs, with the reason shown beside the main window where the system can show
// one, the system held awake meanwhile, and all of it let go afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/application.h"
#include "ui/forms.h"
#include "ui/win32/session_end_window.h"
#include "ui/win32/win32_widget_set.h"

namespace {

// What the widget set told the system's reason functions, in order.
struct ReasonCalls {
  std::vector<std::pair<HWND, std::wstring>> created;
  std::vector<HWND> destroyed;
};
ReasonCalls reasonCalls;

BOOL WINAPI RecordCreate(HWND window, LPCWSTR reason) {
  reasonCalls.created.emplace_back(window, reason);
  return TRUE;
}
BOOL WINAPI RecordDestroy(HWND window) {
  reasonCalls.destroyed.push_back(window);
  return TRUE;
}

// What the widget set asked of the system's power functions, in order.
std::vector<std::wstring> powerCalls;
int requestsMade = 0;
HANDLE MadeRequest(int n) {
  return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x100 + n));
}

EXECUTION_STATE WINAPI RecordExecutionState(EXECUTION_STATE flags) {
  powerCalls.push_back(L"execution state " + std::to_wstring(flags));
  return ES_CONTINUOUS;
}
HANDLE WINAPI RecordCreateRequest(ui::win32::PowerRequestReason* reason) {
  const bool simple = reason->version == 0 && reason->flags == 1;
  powerCalls.push_back(L"create " + (simple ? std::wstring(reason->text.simple) : L"?"));
  return MadeRequest(++requestsMade);
}
BOOL WINAPI RecordSetRequest(HANDLE request, int type) {
  powerCalls.push_back(L"set " + std::to_wstring(reinterpret_cast<INT_PTR>(request)) + L" " +
                       std::to_wstring(type));
  return TRUE;
}
BOOL WINAPI RecordClearRequest(HANDLE request, int type) {
  powerCalls.push_back(L"clear " + std::to_wstring(reinterpret_cast<INT_PTR>(request)) + L" " +
                       std::to_wstring(type));
  return TRUE;
}
BOOL WINAPI RecordClose(HANDLE object) {
  powerCalls.push_back(L"close " + std::to_wstring(reinterpret_cast<INT_PTR>(object)));
  return TRUE;
}

constexpr ui::win32::PowerFunctions kRecordedPower{&RecordExecutionState, &RecordCreateRequest,
                                                   &RecordSetRequest, &RecordClearRequest,
                                                   &RecordClose};

struct SessionEndTest : ::testing::Test {
  explicit SessionEndTest(ui::win32::ShutdownBlockReason reason = {&RecordCreate, &RecordDestroy},
                          ui::win32::PowerFunctions power = kRecordedPower)
      : ws(::GetModuleHandleW(nullptr), reason, power) {
    reasonCalls = {};
    powerCalls = {};
    requestsMade = 0;
    app.SetTitle("Brisolt session end test");
    form.SetClientSize(200, 100);
    form.Show();
    app.ProcessMessages();
  }
  // What each top-level window of ours answers when the session asks whether it may end.
  std::vector<LRESULT> Answers() const {
    std::vector<LRESULT> answers;
    for (HWND window : {ws.MainWindow(), ws.AppWindow()})
      answers.push_back(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    return answers;
  }

  ui::win32::Win32WidgetSet ws;
  ui::Application app{ws};
  ui::TForm& form = app.CreateForm<ui::TForm>();
};

TEST_F(SessionEndTest, RefusedOnlyWhileCriticalWorkRuns) {
  const std::vector<LRESULT> allowed{TRUE, TRUE}, refused{FALSE, FALSE};
  EXPECT_EQ(Answers(), allowed);

  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  EXPECT_EQ(Answers(), refused);
  EXPECT_TRUE(ws.EndCriticalWork());  // the session had asked meanwhile
  EXPECT_EQ(Answers(), allowed);

  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  EXPECT_FALSE(ws.EndCriticalWork());
}

TEST_F(SessionEndTest, TheReasonStandsBesideTheMainWindowForExactlyAsLong) {
  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  ASSERT_EQ(reasonCalls.created.size(), 1u);
  EXPECT_EQ(reasonCalls.created[0].first, ws.MainWindow());
  EXPECT_EQ(reasonCalls.created[0].second, L"Updating drive firmware");
  EXPECT_TRUE(reasonCalls.destroyed.empty());

  ws.EndCriticalWork();
  EXPECT_EQ(reasonCalls.destroyed, std::vector<HWND>{ws.MainWindow()});
}

// ES_CONTINUOUS | ES_SYSTEM_REQUIRED, then ES_CONTINUOUS alone; request type 1 keeps the
// system out of sleep. The first request made is 257 (MadeRequest).
const std::vector<std::wstring> kHeld = {L"execution state 2147483649",
                                         L"create Updating drive firmware", L"set 257 1"};
const std::vector<std::wstring> kLetGo = {L"clear 257 1", L"close 257",
                                          L"execution state 2147483648"};

std::vector<std::wstring> Joined(std::vector<std::wstring> a, const std::vector<std::wstring>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(SessionEndTest, TheSystemIsHeldAwakeForExactlyAsLongAndDeniedSuspendMeanwhile) {
  const auto querySuspend = [&] {
    return ::SendMessageW(ws.MainWindow(), WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
  };
  EXPECT_NE(querySuspend(), BROADCAST_QUERY_DENY);
  EXPECT_TRUE(powerCalls.empty());

  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  EXPECT_EQ(powerCalls, kHeld);
  EXPECT_EQ(querySuspend(), BROADCAST_QUERY_DENY);
  // Other power news is not answered for the system.
  EXPECT_NE(::SendMessageW(ws.MainWindow(), WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0),
            BROADCAST_QUERY_DENY);

  ws.EndCriticalWork();
  EXPECT_EQ(powerCalls, Joined(kHeld, kLetGo));
  EXPECT_NE(querySuspend(), BROADCAST_QUERY_DENY);
  ws.EndCriticalWork();  // nothing more to let go
  EXPECT_EQ(powerCalls.size(), kHeld.size() + kLetGo.size());
}

// A widget set that goes while the work is held (an exception on the program's way out) lets
// the system sleep again.
TEST(PowerHold, EndsWithTheWidgetSet) {
  powerCalls = {};
  requestsMade = 0;
  {
    ui::win32::Win32WidgetSet ws(::GetModuleHandleW(nullptr), {}, kRecordedPower);
    ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  }
  EXPECT_EQ(powerCalls, Joined(kHeld, kLetGo));
}

// Before Windows 7 there are no power requests: the execution state alone holds the system.
TEST(PowerHold, WithoutPowerRequestsTheExecutionStateStillHolds) {
  powerCalls = {};
  ui::win32::Win32WidgetSet ws(::GetModuleHandleW(nullptr), {},
                               ui::win32::PowerFunctions{&RecordExecutionState});
  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  ws.EndCriticalWork();
  EXPECT_EQ(powerCalls, (std::vector<std::wstring>{L"execution state 2147483649",
                                                   L"execution state 2147483648"}));
}

// The system's own functions, as Wine has them: held and let go without failing anything.
TEST(PowerHold, TheSystemsOwnFunctionsHoldAndLetGo) {
  const ui::win32::PowerFunctions power = ui::win32::SystemPowerFunctions();
  ASSERT_NE(power.setExecutionState, nullptr);
  ui::win32::AwakeHold hold(power);
  // The state set last comes back from the next call, which sets it again unchanged.
  const EXECUTION_STATE held = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
  hold.Begin(L"Updating drive firmware");
  EXPECT_EQ(::SetThreadExecutionState(held), held);
  hold.End();
  EXPECT_EQ(::SetThreadExecutionState(ES_CONTINUOUS), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}

// Windows XP has no reason functions; the session's end is refused all the same.
struct WithoutReasonsTest : SessionEndTest {
  WithoutReasonsTest() : SessionEndTest(ui::win32::ShutdownBlockReason{}) {}
};

TEST_F(WithoutReasonsTest, TheSessionsEndIsStillRefused) {
  ws.BeginCriticalWork("Brisolt", "Updating drive firmware");
  EXPECT_EQ(Answers(), (std::vector<LRESULT>{FALSE, FALSE}));
  EXPECT_TRUE(ws.EndCriticalWork());
  EXPECT_TRUE(reasonCalls.created.empty());
}

// The console's hidden window: the session's end refused only while held, with the reason
// given from the window's own thread and taken back, and the release telling whether the
// session asked meanwhile.
TEST(SessionEndWindow, RefusesTheSessionsEndOnlyWhileHeld) {
  reasonCalls = {};
  ui::win32::SessionEndWindow window({&RecordCreate, &RecordDestroy});
  const HWND hwnd = window.Window();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), TRUE);

  window.Hold(L"Updating drive firmware");
  EXPECT_FALSE(window.EndAsked());
  EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), FALSE);
  EXPECT_TRUE(window.EndAsked());
  EXPECT_TRUE(window.Release());
  EXPECT_FALSE(window.EndAsked());
  EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), TRUE);
  window.Hold(L"Updating drive firmware");
  EXPECT_FALSE(window.Release());

  ASSERT_EQ(reasonCalls.created.size(), 2u);
  EXPECT_EQ(reasonCalls.created[0].first, hwnd);
  EXPECT_EQ(reasonCalls.created[0].second, L"Updating drive firmware");
  EXPECT_EQ(reasonCalls.destroyed, (std::vector<HWND>{hwnd, hwnd}));
}

// The systems before Vista ask every window before they suspend; the hidden window says no
// while held, as the main window does, and leaves other power news alone.
TEST(SessionEndWindow, DeniesTheSystemsSuspendOnlyWhileHeld) {
  ui::win32::SessionEndWindow window(ui::win32::ShutdownBlockReason{});
  const HWND hwnd = window.Window();
  ASSERT_NE(hwnd, nullptr);
  const auto power = [&](WPARAM event) {
    return ::SendMessageW(hwnd, WM_POWERBROADCAST, event, 0);
  };
  EXPECT_NE(power(PBT_APMQUERYSUSPEND), BROADCAST_QUERY_DENY);

  window.Hold(L"Updating drive firmware");
  EXPECT_EQ(power(PBT_APMQUERYSUSPEND), BROADCAST_QUERY_DENY);
  EXPECT_NE(power(PBT_APMPOWERSTATUSCHANGE), BROADCAST_QUERY_DENY);
  EXPECT_FALSE(window.Release());  // a suspend is not an end of the session
  EXPECT_NE(power(PBT_APMQUERYSUSPEND), BROADCAST_QUERY_DENY);
}

}  // namespace
