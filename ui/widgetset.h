// The seam between the form framework and a real (or headless) toolkit. Components own their
// state and events; a widget set realises them through back-end objects with one virtual per
// property operation. Every operation has a no-op default, so a widget set overrides only
// what its toolkit shows. Native notifications come back as calls on the component
// (TButton::UserClick, TComboBox::UserSelect, TForm::UserClose, TTimer::Fire).
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "os/spin.h"
#include "ui/types.h"

namespace ui {

class Application;
class TControl;
class TForm;
class TComboBox;
class TEdit;
class TButton;
class TBitBtn;
class TPanel;
class TLabel;
class TProgressBar;
class TTimer;

class WsControl {
 public:
  virtual ~WsControl() = default;
  virtual void SetBounds(const Rect&) {}
  virtual void SetText(const std::string&) {}
  virtual void SetEnabled(bool) {}
  virtual void SetVisible(bool) {}
  virtual void SetFont(const Font&) {}
  virtual void SetColor(SystemColor) {}
  virtual void SetTabOrder(int) {}
  virtual void SetTabStop(bool) {}
  virtual void SetFocus() {}
  // Puts the control above its siblings.
  virtual void BringToFront() {}
};

class WsForm : public WsControl {
 public:
  virtual void SetClientSize(int /*width*/, int /*height*/) {}
  virtual void SetBorderStyle(BorderStyle) {}
  virtual void SetBorderIcons(BorderIcons) {}
  virtual void SetFormStyle(FormStyle) {}
  virtual void SetPosition(FormPosition) {}
};

class WsComboBox : public WsControl {
 public:
  virtual void SetStyle(ComboStyle) {}
  virtual void SetItemHeight(int) {}
  virtual void AddItem(const std::string&) {}
  virtual void SetItem(int /*index*/, const std::string&) {}
  virtual void ClearItems() {}
  virtual void SetItemIndex(int) {}
};

class WsEdit : public WsControl {
 public:
  virtual void SetReadOnly(bool) {}
};

class WsButton : public WsControl {};
class WsPanel : public WsControl {};
class WsLabel : public WsControl {};

class WsProgressBar : public WsControl {
 public:
  virtual void SetRange(int /*min*/, int /*max*/) {}
  // Always within the range: the component clamps, so a position beyond Max shows full.
  virtual void SetPosition(int) {}
};

class WsTimer {
 public:
  virtual ~WsTimer() = default;
  // The timer delivers TTimer::Fire from message processing only.
  virtual void SetTimer(bool /*enabled*/, std::uint32_t /*intervalMs*/) {}
};

struct MessageBoxRequest {
  std::string text;
  std::optional<std::string> caption;  // none: the platform's default title
  MessageIcon icon = MessageIcon::kNone;
  MessageButtons buttons = MessageButtons::kOk;
  friend bool operator==(const MessageBoxRequest&, const MessageBoxRequest&) = default;
};

class WidgetSet {
 public:
  virtual ~WidgetSet() = default;

  // Factory. A kind that a widget set does not register falls back to its nearest ancestor's
  // back end (a bitmap button is a button), and from there to the no-op defaults.
  virtual std::unique_ptr<WsForm> CreateForm(TForm&) { return std::make_unique<WsForm>(); }
  virtual std::unique_ptr<WsComboBox> CreateComboBox(TComboBox&) {
    return std::make_unique<WsComboBox>();
  }
  virtual std::unique_ptr<WsEdit> CreateEdit(TEdit&) { return std::make_unique<WsEdit>(); }
  virtual std::unique_ptr<WsButton> CreateButton(TButton&) { return std::make_unique<WsButton>(); }
  virtual std::unique_ptr<WsButton> CreateBitBtn(TBitBtn& b);
  virtual std::unique_ptr<WsPanel> CreatePanel(TPanel&) { return std::make_unique<WsPanel>(); }
  virtual std::unique_ptr<WsLabel> CreateLabel(TLabel&) { return std::make_unique<WsLabel>(); }
  virtual std::unique_ptr<WsProgressBar> CreateProgressBar(TProgressBar&) {
    return std::make_unique<WsProgressBar>();
  }
  virtual std::unique_ptr<WsTimer> CreateTimer(TTimer&) = 0;

  // Application services.
  virtual void SetTitle(const std::string&) {}
  // Processes every pending message once: timers that fell due, repaints, user input.
  virtual void ProcessMessages() = 0;
  // Runs the main loop until the application is terminated; the request is looked at only
  // when control is back in the loop.
  virtual void RunMainLoop(Application& app) = 0;
  // A modal message box; messages (timers included) go on being processed while it is open.
  virtual ModalResult ShowMessageBox(const MessageBoxRequest& request) = 0;
  virtual void ShowException(const std::exception& e) = 0;
  virtual std::uint64_t MonotonicMs() = 0;
  // A busy wait's passes (see MessagePump).
  virtual void BeginSpin(const std::uint8_t* status) { spin_.Begin(status); }
  virtual void SpinPause() { spin_.Pass(); }
  // Processes every pending message once; when none is pending, first waits in the platform
  // until one comes (a timer falling due included). The headless set's virtual clock moves
  // one quantum; on its real clock it sleeps until its next timer tick or scripted action.
  virtual void WaitForMessages() { ProcessMessages(); }

  // Single instance: brings a running instance with this application title forward (its
  // last active window restored and activated) and says whether there was one.
  virtual bool BringRunningInstanceForward(const std::string& title) = 0;
  // Makes this process the running instance for the title.
  virtual void RegisterInstance(const std::string& title) = 0;

  // Work that nothing outside the program may interrupt (a drive's flash being written), from
  // its begin to its end; not nested. Meanwhile the desktop holds off sleep and shutdown where
  // it can, and a request to end the program (a signal, the session's end) waits for the end.
  // `who` and `why` are what the desktop shows as the reason. EndCriticalWork says whether
  // such a request came meanwhile; the program then ends as its own quit does.
  virtual void BeginCriticalWork(const std::string& /*who*/, const std::string& /*why*/) {}
  virtual bool EndCriticalWork() { return false; }
  // Whether such a request has come since BeginCriticalWork, without ending the work.
  virtual bool EndRequested() { return false; }

 private:
  os::SpinWait spin_;
};

}  // namespace ui
