/*
 * Runs a program's message loop without windows, on a virtual clock or the steady clock, from a
 * script of timed user actions and queued message-box answers. Timers register themselves with the
 * set, and Deliver runs due actions and then ticks each due timer. The main loop, waits and modal
 * boxes all find their next event through NextEvent. A state with no event coming, or one past the
 * time limit, throws ScriptError instead of blocking. A modal box raises modalDepth_ so that user
 * actions wait until it closes, while timers still tick. Critical-work spans and instance records
 * keep what tests assert on.
 */
#include "ui/headless/headless.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "ui/application.h"
#include "ui/component.h"
#include "ui/controls.h"
#include "ui/timer.h"

namespace ui::headless {

namespace {
// Compares case-insensitively, and the four-iterator equal also requires equal lengths: "Main"
// matches "MAIN" but not "Mai". The cast to unsigned char keeps tolower defined for bytes above
// 7Fh.
bool SameTitle(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// A scripted answer must be one the box's buttons could give. A button set outside the switch fits
// no answer.
bool AnswerFits(ModalResult answer, MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk:
      return answer == ModalResult::kOk;
    case MessageButtons::kYesNo:
      return answer == ModalResult::kYes || answer == ModalResult::kNo;
  }
  return false;
}
}  // namespace

// ---- instances

InstanceRegistry::Instance& InstanceRegistry::Add(const std::string& title) {
  // A std::list keeps every returned reference valid while other instances are added or removed,
  // which instance_ in each widget set relies on.
  instances_.push_back(Instance{title});
  return instances_.back();
}

// Returns the first match in the order of adding.
InstanceRegistry::Instance* InstanceRegistry::Find(const std::string& title) {
  for (Instance& i : instances_) {
    if (SameTitle(i.title, title))
      return &i;
  }
  return nullptr;
}

void InstanceRegistry::Remove(const Instance& instance) {
  // Matches by address, so only this entry goes even when another instance has the same title.
  instances_.remove_if([&](const Instance& i) { return &i == &instance; });
}

// ---- timers

class HeadlessWidgetSet::Timer final : public WsTimer {
 public:
  // The timer is listed with the set for its lifetime, so timers_ never holds a destroyed timer.
  Timer(HeadlessWidgetSet& ws, TTimer& owner) : ws_(ws), owner_(owner) { ws_.AddTimer(this); }
  ~Timer() override { ws_.RemoveTimer(this); }

  void SetTimer(bool enabled, std::uint32_t intervalMs) override {
    // A zero interval leaves the timer stopped, which also keeps DeliverIfDue from dividing by
    // zero.
    enabled_ = enabled && intervalMs > 0;
    interval_ = intervalMs;
    // Each SetTimer starts a full period from the current time.
    due_ = ws_.Now() + intervalMs;
  }

  bool Running() const { return enabled_; }
  std::uint64_t Due() const { return due_; }

  // Several periods that passed unnoticed give one tick, as a real message queue coalesces
  // them; the next tick stays on the period grid.
  void DeliverIfDue(std::uint64_t now) {
    if (!enabled_ || due_ > now)
      return;
    // For example, with due 100, interval 30 and now 175, (75 / 30) * 30 + 30 = 90 gives a next
    // due time of 190, and the timer fires once.
    due_ += (now - due_) / interval_ * interval_ + interval_;
    owner_.Fire();
  }

 private:
  HeadlessWidgetSet& ws_;
  TTimer& owner_;
  bool enabled_ = false;
  std::uint32_t interval_ = 0;
  std::uint64_t due_ = 0;
};

std::unique_ptr<WsTimer> HeadlessWidgetSet::CreateTimer(TTimer& timer) {
  // Counted for tests, apart from how many timers are still alive.
  ++timersCreated_;
  return std::make_unique<Timer>(*this, timer);
}

void HeadlessWidgetSet::RemoveTimer(Timer* timer) {
  std::erase(timers_, timer);
}

// ---- message processing

HeadlessWidgetSet::~HeadlessWidgetSet() {
  // The registry outlives the set, so a later "process" no longer finds this one.
  if (registry_ != nullptr && instance_ != nullptr)
    registry_->Remove(*instance_);
}

void HeadlessWidgetSet::At(std::uint64_t ms, std::function<void()> action) {
  // A multimap keeps actions with equal times in the order they were scripted.
  actions_.emplace(ms, std::move(action));
}

void HeadlessWidgetSet::Answer(ModalResult result, std::uint64_t thinkMs) {
  answers_.push_back(ScriptedAnswer{result, thinkMs});
}

std::uint64_t HeadlessWidgetSet::Now() const {
  if (!realTime_)
    return nowMs_;
  // Whole milliseconds since the set was constructed, truncated.
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
}

void HeadlessWidgetSet::Advance(std::uint64_t ms) {
  if (realTime_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  } else {
    // Nothing is delivered here; what fell due runs on the next message pass.
    nowMs_ += ms;
  }
}

void HeadlessWidgetSet::SleepUntil(std::uint64_t ms) const {
  const std::chrono::steady_clock::time_point until = start_ + std::chrono::milliseconds(ms);
  // A sleep on the steady clock may end early where the system's own sleep counts coarser
  // than the wait (Windows): it is slept again, so that a wait still ends with its event due.
  while (std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_until(until);
}

void HeadlessWidgetSet::SpinPause() {
  if (realTime_) {
    WidgetSet::SpinPause();
  } else {
    // Each pass of a busy wait costs one step, so a wait bounded by the clock ends.
    nowMs_ += kSpinStepMs;
  }
}

void HeadlessWidgetSet::Deliver(bool userInput) {
  ++passes_;
  // Each action is taken off the script before it runs: it may process messages itself.
  while (userInput && !actions_.empty() && actions_.begin()->first <= Now()) {
    auto action = std::move(actions_.begin()->second);
    actions_.erase(actions_.begin());
    action();
  }
  // Indexing rereads the size, so a timer created by a firing timer stays valid in the loop and is
  // checked in the same pass.
  for (std::size_t i = 0; i < timers_.size(); ++i)
    timers_[i]->DeliverIfDue(Now());
}

void HeadlessWidgetSet::ProcessMessages() {
  if (!realTime_)
    nowMs_ += kQuantumMs;
  // User actions wait while any modal box is open.
  Deliver(modalDepth_ == 0);
}

std::optional<std::uint64_t> HeadlessWidgetSet::NextEvent(bool userInput) const {
  std::optional<std::uint64_t> next;
  // User actions count only when user input is taken.
  if (userInput && !actions_.empty())
    next = actions_.begin()->first;
  // Only running timers count, so a set whose timers are all stopped and whose script is empty has
  // no next event.
  for (const Timer* t : timers_) {
    if (t->Running() && (!next || t->Due() < *next))
      next = t->Due();
  }
  return next;
}

std::uint64_t HeadlessWidgetSet::NextEventWithin(const std::string& who, bool userInput) const {
  const std::optional<std::uint64_t> next = NextEvent(userInput);
  if (!next) {
    throw ScriptError(who + " would wait for input that no script gives, at " +
                      std::to_string(Now()) + " ms");
  }
  if (*next > limitMs_)
    throw ScriptError(who + " would still run at " + std::to_string(*next) + " ms");
  return *next;
}

void HeadlessWidgetSet::WaitForMessages() {
  // The virtual clock does not jump here; it takes one quantum, like ProcessMessages.
  if (realTime_)
    SleepUntil(NextEventWithin("a wait for messages", modalDepth_ == 0));
  ProcessMessages();
}

void HeadlessWidgetSet::RunMainLoop(Application& app) {
  while (!app.Terminated()) {
    const std::uint64_t next = NextEventWithin("the main loop", true);
    // An idle loop sleeps until its next message: the virtual clock jumps there.
    if (realTime_) {
      SleepUntil(next);
    } else if (next > nowMs_ + kQuantumMs) {
      // The clock stops one quantum short because ProcessMessages adds that quantum. With next at
      // 500 and the clock at 10, it is set to 499 and the pass runs at 500.
      nowMs_ = next - kQuantumMs;
    }
    ProcessMessages();
  }
  TakeFinalState();
}

void HeadlessWidgetSet::TakeFinalState() {
  // Only controls with a back end are listed. Two controls with the same name leave the later
  // one's state.
  for (const TControl* c : controls_) {
    ControlState state;
    state.caption = c->Caption();
    state.visible = c->Visible();
    state.enabled = c->Enabled();
    state.focused = c->Focused();
    if (const auto* combo = dynamic_cast<const TComboBox*>(c)) {
      for (int i = 0; i < combo->ItemCount(); ++i)
        state.items.push_back(combo->Item(i));
      state.itemIndex = combo->ItemIndex();
    }
    if (const auto* bar = dynamic_cast<const TProgressBar*>(c)) {
      state.position = bar->Position();
      state.min = bar->Min();
      state.max = bar->Max();
    }
    finalState_[c->Name()] = state;
  }
}

ModalResult HeadlessWidgetSet::ShowMessageBox(const MessageBoxRequest& request) {
  ScriptedAnswer answer;
  // Scripted answers come first, then the provider; with neither, the box is an error.
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  } else if (provider_) {
    answer = provider_(request);
  } else {
    throw ScriptError("no scripted answer for the message box \"" + request.text + "\"");
  }
  if (!AnswerFits(answer.result, request.buttons)) {
    throw ScriptError("the scripted answer does not fit the buttons of \"" + request.text + "\"");
  }
  // Recorded before the think time passes, at the moment the box opens.
  messages_.push_back(ShownMessage{request, answer.result, Now(), CriticalWorkHeld()});

  // The depth falls again even when a timer throws during the think time.
  struct ModalScope {
    int& depth;
    explicit ModalScope(int& d) : depth(d) { ++depth; }
    ~ModalScope() { --depth; }
  } scope(modalDepth_);
  if (realTime_) {
    // Timers tick while the user thinks; the box takes no user input meanwhile.
    const std::uint64_t end = Now() + answer.thinkMs;
    while (Now() < end) {
      const std::optional<std::uint64_t> next = NextEvent(false);
      // The set sleeps to the earlier of the next timer tick and the end of the think time, then
      // delivers timers only.
      SleepUntil(next ? std::min(*next, end) : end);
      Deliver(false);
    }
    return answer.result;
  }
  // One pass per quantum: a think time of 5 ms gives five passes, and 0 ms gives none.
  for (std::uint64_t t = 0; t < answer.thinkMs; t += kQuantumMs) {
    nowMs_ += kQuantumMs;
    Deliver(false);
  }
  return answer.result;
}

void HeadlessWidgetSet::ShowException(const std::exception& e) {
  exceptions_.push_back(e.what());
}

TControl* HeadlessWidgetSet::FindControl(const std::string& name) const {
  // Returns the first control with that name, or null.
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [&](const TControl* c) { return c->Name() == name; });
  return it == controls_.end() ? nullptr : *it;
}

void HeadlessWidgetSet::AddControl(TControl& control) {
  controls_.push_back(&control);
}

void HeadlessWidgetSet::RemoveControl(const TControl& control) {
  // Erases every entry pointing at the control.
  std::erase(controls_, &control);
}

bool HeadlessWidgetSet::BringRunningInstanceForward(const std::string& title) {
  // Without a registry no other instance can exist, so the call always returns false.
  InstanceRegistry::Instance* running = registry_ ? registry_->Find(title) : nullptr;
  if (running == nullptr)
    return false;
  // A restore is counted only for a minimized instance; every successful call counts an
  // activation.
  if (running->minimized) {
    running->minimized = false;
    ++running->restores;
  }
  ++running->activations;
  return true;
}

void HeadlessWidgetSet::RegisterInstance(const std::string& title) {
  // Each set registers at most once, and later calls are ignored.
  if (registry_ != nullptr && instance_ == nullptr)
    instance_ = &registry_->Add(title);
}

// ---- critical work

void HeadlessWidgetSet::BeginCriticalWork(const std::string& who, const std::string& why) {
  if (CriticalWorkHeld())
    throw ScriptError("critical work begun while it was held: \"" + why + "\"");
  // The span stays open, with endedMs empty, until EndCriticalWork.
  critical_.push_back(CriticalSpan{who, why, Now(), std::nullopt, false});
}

bool HeadlessWidgetSet::EndCriticalWork() {
  if (!CriticalWorkHeld())
    return false;
  critical_.back().endedMs = Now();
  // Reports whether SessionAsksToEnd was held off during this span.
  return critical_.back().endHeldOff;
}

void HeadlessWidgetSet::SessionAsksToEnd() {
  if (!CriticalWorkHeld())
    throw ScriptError("the session ended the program at " + std::to_string(Now()) + " ms");
  // Only the newest span is marked, which is the held one.
  critical_.back().endHeldOff = true;
}

}  // namespace ui::headless
