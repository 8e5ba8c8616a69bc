// The program's one window and the shell operations around it.
#pragma once

#include <cstdint>

#include "app/program.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/timer.h"

namespace app {

inline constexpr const char* kWindowCaption = " Dorvane v2.6-2M";
// Clicks on the version field that enable the Update button.
inline constexpr std::uint8_t kUnlockClickCount = 5;

class TForm1 : public ui::TForm {
 public:
  TForm1(ui::Application& application, Program& program);

  // Members in the order of the form's declaration. The buttons live on pCtrl, which
  // covers Panel1 and its text while it is shown.
  ui::TComboBox cbDrv{*this, this};
  ui::TPanel pCtrl{*this, this};
  ui::TBitBtn bbFlash{*this, &pCtrl};
  ui::TPanel Panel1{*this, this};
  ui::TTimer Timer1{*this};
  ui::TEdit eUpdate{*this, this};
  ui::TLabel Label2{*this, this};
  ui::TProgressBar ProgressBar1{*this, this};
  ui::TButton btnExit{*this, &pCtrl};
  ui::TTimer Timer2{*this};

  void FormClose(ui::TComponent& sender, ui::CloseAction& action);
  void btnExitClick(ui::TComponent& sender);
  void eUpdateClick(ui::TComponent& sender);
  void cbDrvChange(ui::TComponent& sender);
  void Timer1Timer(ui::TComponent& sender);
  void Timer2Timer(ui::TComponent& sender);

  Program& program() { return program_; }

 private:
  // Properties and events as the form's resource gives them.
  void LoadFormResource();
  // The rest of start-up: loading the manager, the drive list and identification.
  void IdentifyDrives();

  Program& program_;
};

// Counts n ticks of Timer1 while processing messages.
void WaitTicks(Program& program, std::int32_t n);
// Asks the application to end and releases the manager library, at most once.
void QuitApplication(Program& program);
// Takes the system menu (and with it the close box) out of the title bar, or puts it back.
void SetSystemMenuIcon(Program& program, bool on);

}  // namespace app
