// The component model: cached properties, replay on creation, events only from the user.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/headless/headless.h"
#include "ui/timer.h"

namespace ui {
namespace {

// The names prefix each recorded widget call, as in "combo.AddItem(...)". The button's parent is
// the panel, not the form, so hiding the panel hides it.
struct SampleForm : TForm {
  explicit SampleForm(Application& app) : TForm(app) {
    combo.SetName("combo");
    panel.SetName("panel");
    button.SetName("button");
    edit.SetName("edit");
    bar.SetName("bar");
  }
  TComboBox combo{*this, this};
  TPanel panel{*this, this};
  TBitBtn button{*this, &panel};
  TEdit edit{*this, this};
  TProgressBar bar{*this, this};
};

class FormFrameworkTest : public ::testing::Test {
 protected:
  // Exact string match against every recorded widget-set call, in any position.
  bool Called(const std::string& call) const {
    const auto& calls = ws.Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  headless::HeadlessWidgetSet ws;
  Application app{ws};
  // Declared after ws and app, which initialise first, so the form is created by a fully built
  // Application; the reference is to a form the app owns.
  SampleForm& form = app.CreateForm<SampleForm>();
};

TEST_F(FormFrameworkTest, ComboBoxChangesFireOnlyOnTheUsersChoice) {
  int changes = 0;
  form.combo.OnChange = [&](TComponent&) { ++changes; };
  form.combo.AddItem("first");
  form.combo.AddItem("second");
  form.Show();

  // Setting the index in code fires no OnChange; only UserSelect does, and an index with no item
  // is ignored. With two items, SetItem(2) throws.
  form.combo.SetItemIndex(1);
  EXPECT_EQ(changes, 0);
  form.combo.UserSelect(0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(form.combo.ItemIndex(), 0);
  form.combo.UserSelect(5);  // no such item: nothing to choose
  EXPECT_EQ(changes, 1);
  EXPECT_THROW(form.combo.SetItem(2, "x"), Exception);
}

// The list's items are drives' own texts: the screen gets them escaped, the program keeps them.
TEST_F(FormFrameworkTest, ComboBoxItemsReachTheScreenAsText) {
  // Item(0) keeps the raw bytes while each call sent to the widget set carries them written as
  // escapes, and no recorded call holds the raw control byte. The first check matches the AddItem
  // whether replayed at Show or sent later.
  const std::string raw = "VYK\x1b[8m\x07\xe9";
  form.combo.AddItem(raw);
  form.Show();
  form.combo.SetItem(0, raw + "!");
  form.combo.AddItem(raw);
  EXPECT_EQ(form.combo.Item(0), raw + "!");
  EXPECT_TRUE(Called("combo.AddItem(VYK\\x1B[8m\\x07\\xE9)"));
  EXPECT_TRUE(Called("combo.SetItem(0,VYK\\x1B[8m\\x07\\xE9!)"));
  for (const std::string& call : ws.Calls())
    EXPECT_EQ(call.find('\x1b'), std::string::npos) << call;
}

// Position keeps 150 but the shown value is clamped to the maximum, 100 here. After SetMax(60), 45
// is within range and shown unchanged.
TEST_F(FormFrameworkTest, ProgressBeyondMaxShowsAFullBar) {
  form.Show();
  form.bar.SetPosition(150);
  EXPECT_EQ(form.bar.Position(), 150);
  EXPECT_EQ(form.bar.ShownPosition(), 100);
  EXPECT_TRUE(Called("bar.SetPosition(100)"));
  form.bar.SetMax(60);
  form.bar.SetPosition(45);
  EXPECT_EQ(form.bar.ShownPosition(), 45);
}

// Before Show nothing reaches the widget set; the cached properties are replayed when the windows
// are made, and Show is expected to create six.
TEST_F(FormFrameworkTest, PropertiesSetBeforeTheWindowExistsAreReplayedWhenItIsShown) {
  form.edit.SetText("DU07");
  form.edit.SetReadOnly(true);
  form.button.SetEnabled(false);
  EXPECT_EQ(ws.ControlsCreated(), 0);
  EXPECT_TRUE(ws.Calls().empty());

  form.Show();
  EXPECT_EQ(ws.ControlsCreated(), 6);
  EXPECT_TRUE(Called("edit.SetText(DU07)"));
  EXPECT_TRUE(Called("edit.SetReadOnly(true)"));
  EXPECT_TRUE(Called("button.SetEnabled(false)"));

  // Once shown, a setter is forwarded at once, so it is the last recorded call.
  form.edit.SetText("later");  // forwarded at once now
  EXPECT_EQ(ws.Calls().back(), "edit.SetText(later)");
}

// The three clicks are dropped: the form is not shown, the button's parent panel is hidden, then
// the button is disabled. Only the fourth counts.
TEST_F(FormFrameworkTest, ClicksReachOnlyControlsTheUserCanReach) {
  int clicks = 0;
  form.button.OnClick = [&](TComponent&) { ++clicks; };
  form.button.UserClick();  // the form is not shown yet
  form.Show();
  form.panel.SetVisible(false);
  form.button.UserClick();  // hidden with its panel
  form.panel.SetVisible(true);
  form.button.SetEnabled(false);
  form.button.UserClick();
  EXPECT_EQ(clicks, 0);
  form.button.SetEnabled(true);
  form.button.UserClick();
  EXPECT_EQ(clicks, 1);
}

// Combo and panel have no font of their own and report the form's; the button keeps its own.
TEST_F(FormFrameworkTest, ControlsWithoutAFontOfTheirOwnFollowTheirParent) {
  Font verdana{"Verdana", -11, false, Charset::kAnsi};
  Font bold{"Verdana", -13, true};
  form.SetFont(verdana);
  form.button.SetFont(bold);
  EXPECT_EQ(form.combo.GetFont(), verdana);
  EXPECT_EQ(form.panel.GetFont(), verdana);
  EXPECT_EQ(form.button.GetFont(), bold);
  form.edit.SetFocus();
  EXPECT_TRUE(form.edit.Focused());
  EXPECT_FALSE(form.combo.Focused());
}

TEST_F(FormFrameworkTest, BorderIconsAreASet) {
  BorderIcons icons{BorderIcon::kSystemMenu, BorderIcon::kMinimize};
  icons.Exclude(BorderIcon::kSystemMenu);
  EXPECT_FALSE(icons.Contains(BorderIcon::kSystemMenu));
  EXPECT_TRUE(icons.Contains(BorderIcon::kMinimize));
  icons.Include(BorderIcon::kSystemMenu);
  // Equality ignores the order the icons were listed in.
  EXPECT_EQ(icons, (BorderIcons{BorderIcon::kMinimize, BorderIcon::kSystemMenu}));
}

// A handler setting kNone keeps the app running and the form open. With no handler, closing the
// main form terminates the app and hides the form.
TEST_F(FormFrameworkTest, ClosingTheMainFormTerminatesUnlessTheHandlerRefuses) {
  form.OnClose = [](TComponent&, CloseAction& action) { action = CloseAction::kNone; };
  form.Show();
  form.UserClose();
  EXPECT_FALSE(app.Terminated());
  form.OnClose = nullptr;
  form.UserClose();
  EXPECT_TRUE(app.Terminated());
  EXPECT_FALSE(form.Showing());
}

}  // namespace
}  // namespace ui
