/*
 * Implements WindowBridge by passing each request of the update workflow on to a control of TForm1
 * or to the Program. Drive-list calls go to the cbDrv combo box, button calls to the pCtrl panel
 * and its two buttons, and progress calls to ProgressBar1. Quitting, waiting and the system menu
 * go to the shell functions in namespace app, which the form's own handlers also use.
 */
#include "app/main.h"

namespace app {

void WindowBridge::AddDriveItem(const std::string& text) {
  form_.cbDrv.AddItem(text);
}
void WindowBridge::SetDriveItem(int index, const std::string& text) {
  form_.cbDrv.SetItem(index, text);
}
void WindowBridge::SelectDriveItem(int index) {
  form_.cbDrv.SetItemIndex(index);
}
int WindowBridge::SelectedDriveItem() const {
  return form_.cbDrv.ItemIndex();
}
void WindowBridge::ShowDriveList(bool visible) {
  form_.cbDrv.SetVisible(visible);
}
void WindowBridge::FocusDriveList() {
  form_.cbDrv.SetFocus();
}
// Hiding pCtrl hides bbFlash and btnExit together, since both sit on it.
void WindowBridge::ShowButtons(bool visible) {
  form_.pCtrl.SetVisible(visible);
}

void WindowBridge::DisableButtons() {
  form_.bbFlash.SetEnabled(false);
  form_.btnExit.SetEnabled(false);
}

void WindowBridge::SetProgressRange(int min, int max) {
  form_.ProgressBar1.SetMin(min);
  form_.ProgressBar1.SetMax(max);
}

void WindowBridge::SetPosition(int position) {
  form_.ProgressBar1.SetPosition(position);
}
void WindowBridge::SetWatchdog(bool enabled) {
  // With SelfClose false the watchdog timer stays off, whatever the workflow asks.
  form_.Timer2.SetEnabled(enabled && program_.SelfClose);
}
void WindowBridge::CloseWindow() {
  form_.Close();
}

// The modal result is the button the user chose in the application's message box.
ui::ModalResult WindowBridge::Show(update::Message message) {
  return program_.app.MessageBox(update::RequestFor(message));
}

void WindowBridge::WaitTicks(std::int32_t n) {
  app::WaitTicks(program_, n);
}
void WindowBridge::QuitApplication() {
  app::QuitApplication(program_);
}
void WindowBridge::SetSystemMenuIcon(bool on) {
  app::SetSystemMenuIcon(program_, on);
}
void WindowBridge::BeginCriticalWork() {
  program_.app.BeginCriticalWork(kCriticalWorkWho, kCriticalWorkWhy);
}
// A request to end that was held off during the run (a signal, the session's end) ends the
// program now, as quitting does.
void WindowBridge::EndCriticalWork() {
  if (program_.app.EndCriticalWork())
    app::QuitApplication(program_);
}

bool WindowBridge::EndRequested() {
  return program_.app.EndRequested();
}

std::uint64_t WindowBridge::NowMs() {
  return program_.app.NowMs();
}

}  // namespace app
