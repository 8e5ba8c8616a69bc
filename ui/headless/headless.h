// A widget set without windows, for tests. Time is virtual: each message-processing call
// moves the clock on by one quantum and delivers the timers and scripted user actions that
// fell due. A modal message box records what it shows and takes the next scripted answer,
// letting the answer's think time pass with timers ticking. A run that would wait for input
// that no script provides fails with ScriptError instead of hanging.
//
// With the real clock (a whole run against drives that take real time), the clock is the
// steady clock since the set was made: message processing delivers what fell due by it, an
// idle wait sleeps until the next timer tick or scripted action, think time passes in real
// time and a busy wait spins as a real widget set's does.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/widgetset.h"

namespace ui::headless {

// Not a framework exception: the program's entry lets it through to the test.
class ScriptError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Running instances by application title, shared by the widget sets of one test so that a
// second "process" can find the first.
class InstanceRegistry {
 public:
  struct Instance {
    std::string title;
    bool minimized = false;
    int restores = 0;
    int activations = 0;
  };
  Instance& Add(const std::string& title);
  // Titles compare without regard to case, as the platform's window search does.
  Instance* Find(const std::string& title);
  void Remove(const Instance& instance);

 private:
  std::list<Instance> instances_;
};

struct ShownMessage {
  MessageBoxRequest request;
  ModalResult answer = ModalResult::kNone;
  std::uint64_t atMs = 0;
  bool duringCriticalWork = false;
};

// One stretch of critical work, from its begin to its end.
struct CriticalSpan {
  std::string who;
  std::string why;
  std::uint64_t beganMs = 0;
  std::optional<std::uint64_t> endedMs;  // none while it is held
  // The session asked the program to end meanwhile, and was told so at the end.
  bool endHeldOff = false;
};

struct ScriptedAnswer {
  ModalResult result = ModalResult::kOk;
  std::uint64_t thinkMs = 0;
};

// What a control showed when the main loop ended, for assertions after a whole run.
struct ControlState {
  std::string caption;
  bool visible = false;
  bool enabled = false;
  bool focused = false;
  std::vector<std::string> items;  // a combo box's list
  int itemIndex = -1;
  int position = 0;  // a progress bar's, as set
  int min = 0;
  int max = 0;
};

enum class TimeSource { kVirtual, kReal };

class HeadlessWidgetSet final : public WidgetSet {
 public:
  static constexpr std::uint64_t kQuantumMs = 1;
  static constexpr std::uint64_t kSpinStepMs = 1;

  explicit HeadlessWidgetSet(InstanceRegistry* registry = nullptr,
                             TimeSource time = TimeSource::kVirtual)
      : registry_(registry), realTime_(time == TimeSource::kReal) {}
  ~HeadlessWidgetSet() override;

  // ---- time
  std::uint64_t Now() const;
  // Moves the clock on without processing messages (a simulated command's latency); on the
  // real clock, sleeps that long.
  void Advance(std::uint64_t ms);
  // The main loop gives up with ScriptError past this time.
  void SetTimeLimit(std::uint64_t ms) { limitMs_ = ms; }

  // ---- script
  // A user action (a click, a selection, a close) at a virtual time; it runs from message
  // processing once no modal box is open.
  void At(std::uint64_t ms, std::function<void()> action);
  // The answer to the next modal message box.
  void Answer(ModalResult result, std::uint64_t thinkMs = 0);
  // Answers every box that finds no scripted answer left, for runs whose boxes are not known
  // in advance (fault and fuzz runs). Without one, such a box is a ScriptError.
  using AnswerProvider = std::function<ScriptedAnswer(const MessageBoxRequest&)>;
  void SetAnswerProvider(AnswerProvider provider) { provider_ = std::move(provider); }
  // Every modal message box, in the order shown, with its answer.
  const std::vector<ShownMessage>& Messages() const { return messages_; }
  const std::vector<std::string>& Exceptions() const { return exceptions_; }
  std::size_t PendingAnswers() const { return answers_.size(); }

  // ---- what the back ends were asked to do
  // One line per back-end call, "<component name>.<operation>(<value>)", while recording.
  void SetRecordCalls(bool on) { recordCalls_ = on; }
  const std::vector<std::string>& Calls() const { return calls_; }
  int ControlsCreated() const { return controlsCreated_; }
  int TimersCreated() const { return timersCreated_; }
  const std::string& Title() const { return title_; }
  int MessageProcessingPasses() const { return passes_; }

  // ---- critical work
  bool CriticalWorkHeld() const { return !critical_.empty() && !critical_.back().endedMs; }
  // Every stretch, in order.
  const std::vector<CriticalSpan>& CriticalWork() const { return critical_; }
  // The session asks the program to end (a signal, the user logging out). Held off while
  // critical work runs and reported at its end. Outside it a desktop ends the process at once,
  // which no script goes on from: ScriptError.
  void SessionAsksToEnd();

  // Every control with a back end as it stood when the main loop ended, by name.
  const std::map<std::string, ControlState>& FinalState() const { return finalState_; }

  // The controls that have a back end, by name, as a test driver finds widgets on screen.
  TControl* FindControl(const std::string& name) const;
  template <class T>
  T& Find(const std::string& name) const {
    T* control = dynamic_cast<T*>(FindControl(name));
    if (control == nullptr)
      throw ScriptError("no control \"" + name + "\" on screen");
    return *control;
  }

  // ---- WidgetSet
  std::unique_ptr<WsForm> CreateForm(TForm&) override;
  std::unique_ptr<WsComboBox> CreateComboBox(TComboBox&) override;
  std::unique_ptr<WsEdit> CreateEdit(TEdit&) override;
  std::unique_ptr<WsButton> CreateButton(TButton&) override;
  std::unique_ptr<WsPanel> CreatePanel(TPanel&) override;
  std::unique_ptr<WsLabel> CreateLabel(TLabel&) override;
  std::unique_ptr<WsProgressBar> CreateProgressBar(TProgressBar&) override;
  std::unique_ptr<WsTimer> CreateTimer(TTimer&) override;

  void SetTitle(const std::string& title) override { title_ = title; }
  void ProcessMessages() override;
  // The virtual clock takes one quantum, as ProcessMessages; the real one first sleeps until
  // the next timer tick or scripted action is due.
  void WaitForMessages() override;
  void RunMainLoop(Application& app) override;
  ModalResult ShowMessageBox(const MessageBoxRequest& request) override;
  void ShowException(const std::exception& e) override;
  std::uint64_t MonotonicMs() override { return Now(); }
  void SpinPause() override;
  bool BringRunningInstanceForward(const std::string& title) override;
  void RegisterInstance(const std::string& title) override;
  // A second begin while held is a ScriptError; an end without a begin does nothing.
  void BeginCriticalWork(const std::string& who, const std::string& why) override;
  bool EndCriticalWork() override;

  // Used by the back ends.
  bool RecordsCalls() const { return recordCalls_; }
  void Record(std::string call) { calls_.push_back(std::move(call)); }
  void AddControl(TControl& control);
  void RemoveControl(const TControl& control);
  class Timer;
  void AddTimer(Timer* timer) { timers_.push_back(timer); }
  void RemoveTimer(Timer* timer);

 private:
  void Deliver(bool userInput);
  void TakeFinalState();
  // The time of the next timer tick, and of the next scripted action when user input is
  // taken, if any.
  std::optional<std::uint64_t> NextEvent(bool userInput = true) const;
  // The next event as NextEvent gives it; a ScriptError, naming `who`, when there is none
  // or it lies past the time limit.
  std::uint64_t NextEventWithin(const std::string& who, bool userInput) const;
  // Real clock: sleeps until `ms` on it.
  void SleepUntil(std::uint64_t ms) const;

  InstanceRegistry* registry_;
  InstanceRegistry::Instance* instance_ = nullptr;
  const bool realTime_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::uint64_t nowMs_ = 0;  // the virtual clock
  std::uint64_t limitMs_ = 60ull * 60 * 1000;
  int modalDepth_ = 0;
  int passes_ = 0;
  std::multimap<std::uint64_t, std::function<void()>> actions_;
  std::deque<ScriptedAnswer> answers_;
  AnswerProvider provider_;
  std::vector<ShownMessage> messages_;
  std::vector<std::string> exceptions_;
  std::vector<std::string> calls_;
  bool recordCalls_ = true;
  std::vector<Timer*> timers_;
  std::vector<TControl*> controls_;
  std::map<std::string, ControlState> finalState_;
  std::vector<CriticalSpan> critical_;
  int controlsCreated_ = 0;
  int timersCreated_ = 0;
  std::string title_;
};

}  // namespace ui::headless
