// The session's end on Windows: refused by the program's windows while critical work runs,
// with the reason shown beside the main window where the system can show one, and allowed
// again afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/application.h"
#include "ui/forms.h"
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

struct SessionEndTest : ::testing::Test {
  explicit SessionEndTest(ui::win32::ShutdownBlockReason reason = {&RecordCreate, &RecordDestroy})
      : ws(::GetModuleHandleW(nullptr), reason) {
    reasonCalls = {};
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

}  // namespace
