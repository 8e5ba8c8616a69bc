#include "ui/forms.h"

#include "ui/form_host.h"

namespace ui {

TForm::TForm(FormHost& app) : TControl(app) {
  SetVisible(false);  // shown when the main loop starts, or by Show()
}

TForm::~TForm() {
  App().FormDestroyed(*this);
}

std::unique_ptr<WsControl> TForm::CreateWs(WidgetSet& ws) {
  auto handle = ws.CreateForm(*this);
  ws_ = handle.get();
  return handle;
}

void TForm::ReplayOwn() {
  ws_->SetClientSize(clientWidth_, clientHeight_);
  ws_->SetBorderStyle(borderStyle_);
  ws_->SetBorderIcons(borderIcons_);
  ws_->SetFormStyle(formStyle_);
  ws_->SetPosition(position_);
}

void TForm::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (ws_)
    ws_->SetClientSize(width, height);
}

void TForm::SetBorderStyle(BorderStyle style) {
  borderStyle_ = style;
  if (ws_)
    ws_->SetBorderStyle(style);
}

void TForm::SetBorderIcons(BorderIcons icons) {
  borderIcons_ = icons;
  if (ws_)
    ws_->SetBorderIcons(icons);
}

void TForm::SetFormStyle(FormStyle style) {
  formStyle_ = style;
  if (ws_)
    ws_->SetFormStyle(style);
}

void TForm::SetPosition(FormPosition position) {
  position_ = position;
  if (ws_)
    ws_->SetPosition(position);
}

void TForm::Show() {
  HandleNeeded();
  SetVisible(true);
}

void TForm::Close() {
  CloseAction action = CloseAction::kHide;
  if (OnClose)
    OnClose(*this, action);
  if (action == CloseAction::kNone)
    return;
  SetVisible(false);
  if (App().MainForm() == this)
    App().Terminate();
}

void TForm::UserClose() {
  // Without the system menu the title bar has no close box; a toolkit may still deliver a
  // close from the keyboard, and the form's handler decides what that does.
  Close();
}

}  // namespace ui
