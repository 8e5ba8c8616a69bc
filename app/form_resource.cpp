// The window as its resource describes it: geometry, texts, fonts, colours, tab order,
// initial states and the event bindings.
#include "app/main.h"

namespace app {

namespace {
const ui::Font kFormFont{"Verdana", -11, false, ui::Charset::kAnsi, ui::SystemColor::kWindowText};
const ui::Font kButtonFont{"Verdana", -13, true, ui::Charset::kAnsi, ui::SystemColor::kWindowText};
const ui::Font kLabelFont{"Verdana", -13, false, ui::Charset::kAnsi, ui::SystemColor::kWindowText};
const ui::Font kTagFont{"Verdana", -11, true, ui::Charset::kAnsi, ui::SystemColor::kWindowText};

// Each control gets its name, bounds and tab order in one call; the form applies them in this
// order.
void Place(ui::TControl& c, const char* name, ui::Rect bounds, int tabOrder) {
  c.SetName(name);
  c.SetBounds(bounds);
  c.SetTabOrder(tabOrder);
}

// Both timers tick every 1000 and are enabled from the start, so each fires once the form's loop
// runs.
void Place(ui::TTimer& t, const char* name) {
  t.SetName(name);
  t.SetInterval(1000);
  t.SetEnabled(true);
}
}  // namespace

void TForm1::LoadFormResource() {
  SetName("Form1");
  SetBounds({184, 122, 297, 152});
  SetClientSize(297, 152);
  SetBorderStyle(ui::BorderStyle::kSingle);
  SetBorderIcons({ui::BorderIcon::kSystemMenu, ui::BorderIcon::kMinimize});
  SetPosition(ui::FormPosition::kScreenCenter);
  SetFormStyle(ui::FormStyle::kStayOnTop);
  SetColor(ui::SystemColor::kBtnFace);
  SetFont(kFormFont);
  // Each handler is bound through a lambda capturing this, so it calls the form's own method.
  OnClose = [this](ui::TComponent& s, ui::CloseAction& a) { FormClose(s, a); };

  Place(cbDrv, "cbDrv", {8, 8, 281, 21}, 0);
  cbDrv.SetStyle(ui::ComboStyle::kDropDownList);
  cbDrv.SetItemHeight(13);
  cbDrv.OnChange = [this](ui::TComponent& s) { cbDrvChange(s); };

  Place(pCtrl, "pCtrl", {8, 64, 280, 49}, 1);
  // Hidden at start. The console's Update clicks bbFlash only when pCtrl is visible and bbFlash
  // enabled.
  pCtrl.SetVisible(false);

  Place(bbFlash, "bbFlash", {8, 8, 105, 30}, 0);
  bbFlash.SetCaption("Update");
  bbFlash.SetEnabled(false);
  bbFlash.SetFont(kButtonFont);
  bbFlash.OnClick = [this](ui::TComponent& s) { bbFlashClick(s); };

  Place(Panel1, "Panel1", {56, 72, 185, 41}, 2);
  // Its bounds lie inside pCtrl's, so the panel shows only while pCtrl is hidden.
  Panel1.SetCaption("Can't recognize device!");

  Place(Timer1, "Timer1");
  Timer1.OnTimer = [this](ui::TComponent& s) { Timer1Timer(s); };

  Place(eUpdate, "eUpdate", {120, 40, 169, 21}, 3);
  eUpdate.SetReadOnly(true);
  eUpdate.SetTabStop(false);
  eUpdate.SetColor(ui::SystemColor::kInactiveBorder);
  eUpdate.SetFont(kTagFont);
  eUpdate.OnClick = [this](ui::TComponent& s) { eUpdateClick(s); };

  // Tab order -1 for the label, which takes no focus.
  Place(Label2, "Label2", {8, 44, 103, 16}, -1);
  Label2.SetCaption("Update F/W to ");
  Label2.SetFont(kLabelFont);

  Place(ProgressBar1, "ProgressBar1", {8, 128, 280, 18}, 4);
  // The bar runs from 0 to 100 and starts empty.
  ProgressBar1.SetMin(0);
  ProgressBar1.SetMax(100);
  ProgressBar1.SetPosition(0);

  Place(btnExit, "btnExit", {168, 8, 100, 30}, 1);
  btnExit.SetCaption("Exit");
  btnExit.SetFont(kButtonFont);
  btnExit.OnClick = [this](ui::TComponent& s) { btnExitClick(s); };

  Place(Timer2, "Timer2");
  Timer2.OnTimer = [this](ui::TComponent& s) { Timer2Timer(s); };

  // The panel with the buttons is created after Panel1 and covers it.
  pCtrl.BringToFront();
}

}  // namespace app
