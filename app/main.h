// The program's one window and the shell operations around it.
#pragma once

#include <cstdint>
#include <string>

#include "app/program.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/timer.h"
#include "update/window.h"
#include "update/workflow.h"

namespace app {

inline constexpr const char* kWindowCaption = " Dorvane v2.6-2M";
// Clicks on the version field that enable the Update button.
inline constexpr std::uint8_t kUnlockClickCount = 5;
// Who holds off sleep and shutdown during an update, and why, as the desktop shows it.
inline constexpr const char* kCriticalWorkWho = "Brisolt";
inline constexpr const char* kCriticalWorkWhy = "Updating drive firmware";

class TForm1;

// The main window as the update workflow sees it.
class WindowBridge final : public update::MainWindow {
 public:
  WindowBridge(TForm1& form, Program& program) : form_(form), program_(program) {}

  void AddDriveItem(const std::string& text) override;
  void SetDriveItem(int index, const std::string& text) override;
  void SelectDriveItem(int index) override;
  int SelectedDriveItem() const override;
  void ShowDriveList(bool visible) override;
  void FocusDriveList() override;
  void ShowButtons(bool visible) override;
  void DisableButtons() override;
  void SetProgressRange(int min, int max) override;
  void SetPosition(int position) override;
  void SetWatchdog(bool enabled) override;
  void CloseWindow() override;
  ui::ModalResult Show(update::Message message) override;
  void WaitTicks(std::int32_t n) override;
  void QuitApplication() override;
  void SetSystemMenuIcon(bool on) override;
  void BeginCriticalWork() override;
  void EndCriticalWork() override;
  bool EndRequested() override;
  std::uint64_t NowMs() override;

 private:
  TForm1& form_;
  Program& program_;
};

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
  void bbFlashClick(ui::TComponent& sender);
  void eUpdateClick(ui::TComponent& sender);
  void cbDrvChange(ui::TComponent& sender);
  void Timer1Timer(ui::TComponent& sender);
  void Timer2Timer(ui::TComponent& sender);

  Program& program() { return program_; }

 private:
  // Properties and events as the form's resource gives them.
  void LoadFormResource();
  Program& program_;
  WindowBridge bridge_{*this, program_};
  update::Workflow workflow_;
};

// Counts n ticks of Timer1 while processing messages.
void WaitTicks(Program& program, std::int32_t n);
// Asks the application to end and releases the manager library, at most once and never
// while the Update sequence runs (the sequence releases it when it has ended).
void QuitApplication(Program& program);
// Takes the system menu (and with it the close box) out of the title bar, or puts it back.
void SetSystemMenuIcon(Program& program, bool on);

}  // namespace app
