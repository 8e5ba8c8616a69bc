// The program's window on the Win32 widget set, built as the entry builds it against the
// simulated manager loaded as wnaspi32.dll: every control as the form table places it, with
// its class, text, font and state; the window's frame, stacking and owner; Tab; Exit.
#include <gtest/gtest.h>

#include "os/os.h"

#include <windows.h>

#include <commctrl.h>
// windows.h makes LoadLibrary a macro; here it is the method of os::Services.
#undef LoadLibrary

#include <memory>
#include <string>
#include <vector>

#include "app/main.h"
#include "child_process.h"
#include "desktop.h"
#include "image/image.h"
#include "tests/support/native_services_in.h"
#include "ui/application.h"
#include "ui/win32/text.h"
#include "ui/win32/win32_widget_set.h"

namespace {

using win32_testing::BoxAnswerer;

// The manager keeps itself loaded once it has been used, so one copy serves every case.
const win32_testing::TempDirectory& ManagerDirectory() {
  static const win32_testing::TempDirectory dir(L"brisolt-main-window");
  static const bool copied = dir.Add(win32_testing::NativePath(BRISOLT_SIM_DLL), L"wnaspi32.dll");
  EXPECT_TRUE(copied);
  return dir;
}

struct MainWindowTest : ::testing::Test {
  MainWindowTest() {
    application.SetTitle(app::kApplicationTitle);
    {
      BoxAnswerer user(::GetCurrentThreadId(), {IDYES});
      form = &application.CreateForm<app::TForm1>(program);
      boxes = user.Seen().size();
    }
    form->Show();
    application.ProcessMessages();
  }
  ~MainWindowTest() override {
    application.ProcessMessages();
    transport::ReleaseAspi(program.transport);
  }
  HWND Window(const ui::TControl& c) const { return ws.Window(c); }

  test_support::NativeServicesIn services{ui::win32::Narrow(ManagerDirectory().Path())};
  ui::win32::Win32WidgetSet ws;
  ui::Application application{ws};
  app::Program program{application, services, image::EmbeddedImage()};
  app::TForm1* form = nullptr;
  std::size_t boxes = 0;
};

RECT PlaceInParent(HWND window) {
  RECT r;
  ::GetWindowRect(window, &r);
  ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

LOGFONTW FontOf(HWND window) {
  LOGFONTW font{};
  const auto handle = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
  ::GetObjectW(handle, sizeof(font), &font);
  return font;
}

// The face and weight that the platform really draws a control's text in: the font as
// realised on a device context, not the description it was asked for.
struct DrawnFont {
  std::wstring face;
  LONG weight = 0;
};

DrawnFont DrawnFontOf(HWND window) {
  DrawnFont drawn;
  const HDC dc = ::GetDC(window);
  const HGDIOBJ previous =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, face);
  drawn.face = face;
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  drawn.weight = metrics.tmWeight;
  ::SelectObject(dc, previous);
  ::ReleaseDC(window, dc);
  return drawn;
}

// What a window's client area shows on screen, pixel by pixel, after it has painted.
std::vector<COLORREF> ClientPixels(HWND window) {
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT client;
  ::GetClientRect(window, &client);
  std::vector<COLORREF> pixels;
  const HDC dc = ::GetDC(window);
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x)
      pixels.push_back(::GetPixel(dc, x, y));
  }
  ::ReleaseDC(window, dc);
  return pixels;
}

// Sets one system colour for the length of a test, as the display settings would.
class SystemColourFor {
 public:
  SystemColourFor(int index, COLORREF colour) : index_(index), old_(::GetSysColor(index)) {
    ::SetSysColors(1, &index_, &colour);
  }
  ~SystemColourFor() { ::SetSysColors(1, &index_, &old_); }
  SystemColourFor(const SystemColourFor&) = delete;
  SystemColourFor& operator=(const SystemColourFor&) = delete;

 private:
  int index_;
  COLORREF old_;
};

struct Row {
  const char* name;
  const wchar_t* windowClass;
  const char* parent;
  RECT place;  // left, top, right, bottom in the parent's client area
  const wchar_t* text;
  int fontHeight;  // 0: a control that shows no text
  bool bold;
};

TEST_F(MainWindowTest, EveryControlStandsAsTheFormTablePlacesIt) {
  EXPECT_EQ(boxes, 1u);  // the rights prompt, answered Yes
  const Row rows[] = {
      {"cbDrv", L"ComboBox", "Form1", {8, 8, 289, 29}, nullptr, -11, false},
      {"pCtrl", L"BrisoltPanel", "Form1", {8, 64, 288, 113}, L"", -11, false},
      {"bbFlash", L"Button", "pCtrl", {8, 8, 113, 38}, L"Update", -13, true},
      {"Panel1",
       L"BrisoltPanel",
       "Form1",
       {56, 72, 241, 113},
       L"Can't recognize device!",
       -11,
       false},
      {"eUpdate", L"Edit", "Form1", {120, 40, 289, 61}, L"DU07", -11, true},
      {"Label2", L"Static", "Form1", {8, 44, 111, 60}, L"Update F/W to ", -13, false},
      {"ProgressBar1", L"msctls_progress32", "Form1", {8, 128, 288, 146}, L"", 0, false},
      {"btnExit", L"Button", "pCtrl", {168, 8, 268, 38}, L"Exit", -13, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HWND window = nullptr;
    for (ui::TControl* c :
         {static_cast<ui::TControl*>(&form->cbDrv), static_cast<ui::TControl*>(&form->pCtrl),
          static_cast<ui::TControl*>(&form->bbFlash), static_cast<ui::TControl*>(&form->Panel1),
          static_cast<ui::TControl*>(&form->eUpdate), static_cast<ui::TControl*>(&form->Label2),
          static_cast<ui::TControl*>(&form->ProgressBar1),
          static_cast<ui::TControl*>(&form->btnExit)}) {
      if (c->Name() == row.name) {
        window = Window(*c);
        ASSERT_EQ(::GetParent(window), Window(*c->Parent()));
        EXPECT_EQ(c->Parent()->Name(), row.parent);
      }
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(_wcsicmp(win32_testing::ClassOf(window).c_str(), row.windowClass), 0)
        << ui::win32::Narrow(win32_testing::ClassOf(window));
    const RECT place = PlaceInParent(window);
    EXPECT_EQ(place.left, row.place.left);
    EXPECT_EQ(place.top, row.place.top);
    EXPECT_EQ(place.right, row.place.right);
    EXPECT_EQ(place.bottom, row.place.bottom);
    if (row.text != nullptr) {
      EXPECT_EQ(win32_testing::TextOf(window), row.text);
    }
    if (row.fontHeight != 0) {
      const LOGFONTW font = FontOf(window);
      EXPECT_STREQ(font.lfFaceName, L"Verdana");
      EXPECT_EQ(font.lfHeight, row.fontHeight);
      EXPECT_EQ(font.lfWeight, row.bold ? FW_BOLD : FW_NORMAL);
      // What is drawn: Windows has Verdana; under Wine, scripts/wine-test installs Veranda
      // (fonts-arkpandora, Verdana's metrics) and names it Wine's replacement for Verdana.
      const DrawnFont drawn = DrawnFontOf(window);
      EXPECT_EQ(ui::win32::Narrow(drawn.face), "Verdana")
          << "the text is drawn in another face than Verdana (or, under Wine, its replacement "
             "Veranda from fonts-arkpandora): the control's metrics follow that face";
      EXPECT_EQ(drawn.weight, row.bold ? FW_BOLD : FW_NORMAL);
    }
  }
}

TEST_F(MainWindowTest, StatesStylesAndColoursOfTheControls) {
  const HWND list = Window(form->cbDrv);
  EXPECT_EQ(::GetWindowLongPtrW(list, GWL_STYLE) & 3, CBS_DROPDOWNLIST);
  EXPECT_EQ(::SendMessageW(list, CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(::SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(::SendMessageW(list, CB_GETITEMHEIGHT, 0, 0), 13);
  // The list's items keep their height whatever font the list is given.
  form->cbDrv.SetFont({"Verdana", -20, true});
  EXPECT_EQ(::SendMessageW(list, CB_GETITEMHEIGHT, 0, 0), 13);

  const HWND tag = Window(form->eUpdate);
  EXPECT_NE(::GetWindowLongPtrW(tag, GWL_STYLE) & ES_READONLY, 0);
  EXPECT_EQ(::GetWindowLongPtrW(tag, GWL_STYLE) & WS_TABSTOP, 0);
  // The form paints the version field in the inactive-border colour.
  const HDC dc = ::GetDC(tag);
  EXPECT_EQ(::SendMessageW(Window(*form), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(tag)),
            reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_INACTIVEBORDER)));
  ::ReleaseDC(tag, dc);
  // And that is what the screen shows, under the text as well: every pixel of the field is
  // the inactive-border colour or the text's, none the window colour of an ordinary edit.
  {
    const COLORREF kShown = RGB(201, 180, 150);
    SystemColourFor inactiveBorder(COLOR_INACTIVEBORDER, kShown);
    const std::vector<COLORREF> pixels = ClientPixels(tag);
    ASSERT_FALSE(pixels.empty());
    std::size_t field = 0;
    std::size_t window = 0;
    for (const COLORREF p : pixels) {
      field += p == kShown ? 1 : 0;
      window += p == ::GetSysColor(COLOR_WINDOW) ? 1 : 0;
    }
    EXPECT_EQ(window, 0u);
    EXPECT_GT(field, pixels.size() / 2);
  }

  // A drive was found: the panel with the buttons covers the text beneath it.
  EXPECT_TRUE(::IsWindowVisible(Window(form->pCtrl)));
  EXPECT_TRUE(::IsWindowEnabled(Window(form->bbFlash)));
  bool panelAbove = false;
  for (HWND w = Window(form->pCtrl); w != nullptr; w = ::GetWindow(w, GW_HWNDNEXT))
    panelAbove = panelAbove || w == Window(form->Panel1);
  EXPECT_TRUE(panelAbove);

  const HWND bar = Window(form->ProgressBar1);
  EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
}

TEST_F(MainWindowTest, TheWindowIsASingleFixedFrameOnTopOwnedByTheApplicationWindow) {
  const HWND window = Window(*form);
  EXPECT_EQ(win32_testing::TextOf(window), L" Dorvane v2.6-2M");
  RECT client;
  ::GetClientRect(window, &client);
  EXPECT_EQ(client.right, 297);
  EXPECT_EQ(client.bottom, 152);
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_NE(style & WS_SYSMENU, 0);
  EXPECT_NE(style & WS_MINIMIZEBOX, 0);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  EXPECT_EQ(style & WS_THICKFRAME, 0);
  EXPECT_NE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

  // Centred on the screen.
  RECT frame;
  ::GetWindowRect(window, &frame);
  EXPECT_NEAR((frame.left + frame.right) / 2, ::GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 1);

  const HWND owner = ::GetWindow(window, GW_OWNER);
  ASSERT_EQ(owner, ws.AppWindow());
  EXPECT_EQ(win32_testing::TextOf(owner), L"VYK Brisolt");
  EXPECT_EQ(::FindWindowW(nullptr, L"vyk brisolt"), owner);

  app::SetSystemMenuIcon(program, false);
  EXPECT_EQ(::GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU, 0);
  app::SetSystemMenuIcon(program, true);
  EXPECT_NE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU, 0);
}

TEST_F(MainWindowTest, ExitEndsTheProgramAndReleasesTheManager) {
  ASSERT_NE(program.transport.AspiModule, nullptr);
  ::SendMessageW(Window(form->btnExit), BM_CLICK, 0, 0);
  EXPECT_TRUE(application.Terminated());
  EXPECT_EQ(program.transport.AspiModule, nullptr);
}

}  // namespace
