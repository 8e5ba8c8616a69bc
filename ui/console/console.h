// A widget set for a terminal or a script instead of a screen. The forms and their timers run
// as on the headless set (on the real clock for a user's run); what a person would see goes
// to a terminal: each message box printed with its title and text, as the window shows it,
// and answered by the front end's policy or, where the policy leaves it to a person, asked on
// the terminal; the progress bar as a progress line naming the selected drive, redrawn in
// place on a terminal and as plain lines otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/headless/headless.h"
#include "ui/widgetset.h"

namespace ui::console {

// Where the console's text goes and where a person answers.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Human text, written as it comes.
  virtual void Write(std::string_view text) = 0;
  // Whether the text goes to a terminal, where a progress line is redrawn in place.
  virtual bool ShowsProgressInPlace() const = 0;
  // Whether a person can answer a question here: input and output are a terminal.
  virtual bool Interactive() const = 0;
  // One line typed in answer; none at the end of the input.
  virtual std::optional<std::string> ReadLine() = 0;
  // Whether a write failed (a reader gone, a full disk): the text after it was not written.
  virtual bool Lost() const { return false; }
};

// The process's terminal: human text to standard output, or to standard error when standard
// output carries a document for a script.
std::unique_ptr<Terminal> StandardTerminal(bool textToStandardError);

// What a run that writes drives holds for its length (see WidgetSet::BeginCriticalWork).
class CriticalWork {
 public:
  virtual ~CriticalWork() = default;
  virtual void Begin(const std::string& who, const std::string& why) = 0;
  // Whether a request to end the program came meanwhile.
  virtual bool End() = 0;
  // Whether one has come so far; the work goes on.
  virtual bool EndRequested() const = 0;
};

// A message box and what became of it.
struct ShownBox {
  MessageBoxRequest request;
  ModalResult answer = ModalResult::kNone;
};

class ConsoleWidgetSet final : public WidgetSet {
 public:
  // The policy's answer to a box, or none to leave a question to a person at the terminal
  // (and No where there is none).
  using Policy = std::function<std::optional<ModalResult>(const MessageBoxRequest&)>;

  ConsoleWidgetSet(Terminal& terminal, Policy policy, CriticalWork* critical = nullptr,
                   headless::TimeSource time = headless::TimeSource::kReal);
  ~ConsoleWidgetSet() override;

  // The clock and the loop the forms run on, for the front end to schedule its own steps.
  headless::HeadlessWidgetSet& Engine() { return engine_; }
  const headless::HeadlessWidgetSet& Engine() const { return engine_; }
  // Every box, in the order shown.
  const std::vector<ShownBox>& Boxes() const { return boxes_; }
  // Where the run's human text goes.
  Terminal& Out() { return terminal_; }

  std::unique_ptr<WsForm> CreateForm(TForm& c) override { return engine_.CreateForm(c); }
  std::unique_ptr<WsComboBox> CreateComboBox(TComboBox& c) override;
  std::unique_ptr<WsEdit> CreateEdit(TEdit& c) override { return engine_.CreateEdit(c); }
  std::unique_ptr<WsButton> CreateButton(TButton& c) override { return engine_.CreateButton(c); }
  std::unique_ptr<WsPanel> CreatePanel(TPanel& c) override { return engine_.CreatePanel(c); }
  std::unique_ptr<WsLabel> CreateLabel(TLabel& c) override { return engine_.CreateLabel(c); }
  std::unique_ptr<WsProgressBar> CreateProgressBar(TProgressBar& c) override;
  std::unique_ptr<WsTimer> CreateTimer(TTimer& c) override { return engine_.CreateTimer(c); }
  void SetTitle(const std::string& title) override { engine_.SetTitle(title); }
  void ProcessMessages() override { engine_.ProcessMessages(); }
  void WaitForMessages() override { engine_.WaitForMessages(); }
  void RunMainLoop(Application& app) override;
  ModalResult ShowMessageBox(const MessageBoxRequest& request) override;
  void ShowException(const std::exception& e) override;
  std::uint64_t MonotonicMs() override { return engine_.MonotonicMs(); }
  void BeginSpin(const std::uint8_t* status) override { engine_.BeginSpin(status); }
  void SpinPause() override { engine_.SpinPause(); }
  // One console run is not a desktop's single instance: the drives' own locks keep two runs
  // apart.
  bool BringRunningInstanceForward(const std::string&) override { return false; }
  void RegisterInstance(const std::string&) override {}
  void BeginCriticalWork(const std::string& who, const std::string& why) override;
  bool EndCriticalWork() override;
  bool EndRequested() override { return critical_ != nullptr && critical_->EndRequested(); }

  // Used by the back ends.
  class DriveList;
  class ProgressLine;
  void ShowProgress(int min, int max, int position);

 private:
  std::optional<ModalResult> AskPerson(const MessageBoxRequest& request);
  void EndProgressLine();

  Terminal& terminal_;
  Policy policy_;
  CriticalWork* critical_;
  headless::HeadlessWidgetSet engine_;
  std::vector<ShownBox> boxes_;
  DriveList* driveList_ = nullptr;
  // The progress is shown while a run writes drives (the form sets its bar up before).
  bool running_ = false;
  // The percent last shown, and whether a line redrawn in place is open.
  int shownPercent_ = -1;
  bool lineOpen_ = false;
};

}  // namespace ui::console
