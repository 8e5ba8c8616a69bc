// A top-level window. The application's first form is its main form: closing it ends the
// application.
#pragma once

#include <functional>

#include "ui/component.h"

namespace ui {

class TForm;
using CloseEvent = std::function<void(TComponent& sender, CloseAction& action)>;

class TForm : public TControl {
 public:
  explicit TForm(FormHost& app);
  ~TForm() override;

  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  void SetClientSize(int width, int height);
  BorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(BorderStyle style);
  BorderIcons GetBorderIcons() const { return borderIcons_; }
  void SetBorderIcons(BorderIcons icons);
  FormStyle GetFormStyle() const { return formStyle_; }
  void SetFormStyle(FormStyle style);
  FormPosition Position() const { return position_; }
  void SetPosition(FormPosition position);

  // Shows the window, creating the back ends of the form and all its controls.
  void Show();
  bool Showing() const { return HandleAllocated() && Visible(); }
  // Runs OnClose; unless the handler answers kNone the window hides, and closing the main
  // form asks the application to terminate.
  void Close();
  // The user closed the window (close box, system menu or keyboard).
  void UserClose();

  CloseEvent OnClose;

 protected:
  std::unique_ptr<WsControl> CreateWs(WidgetSet& ws) override;
  void ForgetWs() override { ws_ = nullptr; }
  void ReplayOwn() override;

 private:
  WsForm* ws_ = nullptr;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  BorderStyle borderStyle_ = BorderStyle::kSizeable;
  BorderIcons borderIcons_{BorderIcon::kSystemMenu, BorderIcon::kMinimize, BorderIcon::kMaximize};
  FormStyle formStyle_ = FormStyle::kNormal;
  FormPosition position_ = FormPosition::kDesigned;
};

}  // namespace ui
