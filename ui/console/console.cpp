/*
 * Console back end of the widget set. The drive list and the progress bar are kept as text. A
 * message box prints to the terminal and takes its yes or no from the command-line policy first,
 * then from a person, and falls back to No. The main loop and the box's return value are left to
 * the headless engine. Progress is written only between BeginCriticalWork and EndCriticalWork, and
 * an open progress line is ended before any other text goes out.
 */
#include "ui/console/console.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "ui/controls.h"

namespace ui::console {

namespace {
constexpr int kBarWidth = 30;
// Plain lines (a log, a script) show the progress in steps this large.
constexpr int kPlainStepPercent = 10;

// The cast to unsigned char keeps std::tolower defined for bytes above 7Fh.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  // For example, "  ab \n" gives "ab", and a text of blanks only gives an empty string.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The words of a list item with one blank between them: vendor, product and revision come
// padded to their fields' widths.
std::string Words(const std::string& text) {
  // A space is kept only after a character that is not a space. Because the text is trimmed first,
  // there is never a space at the end. For example, "ACME    CD-R  1.0" gives "ACME CD-R 1.0".
  // Tabs are not collapsed.
  std::string words;
  for (const char c : Trimmed(text)) {
    if (c != ' ' || (!words.empty() && words.back() != ' '))
      words += c;
  }
  return words;
}
}  // namespace

// The drive list: which drive the commands go to, for the progress line to name.
class ConsoleWidgetSet::DriveList final : public WsComboBox {
 public:
  // The newest drive list becomes the one the set reads. The destructor clears the link only while
  // this list is still that one, so destroying an older list leaves a newer one in place.
  explicit DriveList(ConsoleWidgetSet& ws) : ws_(ws) { ws_.driveList_ = this; }
  ~DriveList() override {
    if (ws_.driveList_ == this)
      ws_.driveList_ = nullptr;
  }
  void AddItem(const std::string& text) override { items_.push_back(text); }
  void SetItem(int index, const std::string& text) override {
    // An index outside the list is ignored.
    if (index >= 0 && static_cast<std::size_t>(index) < items_.size())
      items_[static_cast<std::size_t>(index)] = text;
  }
  void ClearItems() override {
    items_.clear();
    index_ = -1;
  }
  void SetItemIndex(int index) override { index_ = index; }

  std::string Selected() const {
    // Empty when nothing is selected, for example after ClearItems, or when the index lies past
    // the items.
    if (index_ < 0 || static_cast<std::size_t>(index_) >= items_.size())
      return {};
    return Words(items_[static_cast<std::size_t>(index_)]);
  }

 private:
  ConsoleWidgetSet& ws_;
  std::vector<std::string> items_;
  int index_ = -1;
};

class ConsoleWidgetSet::ProgressLine final : public WsProgressBar {
 public:
  explicit ProgressLine(ConsoleWidgetSet& ws) : ws_(ws) {}
  void SetRange(int min, int max) override {
    min_ = min;
    max_ = max;
  }
  // Each position is reported with the range last set, which is 0..100 until SetRange is called.
  void SetPosition(int position) override { ws_.ShowProgress(min_, max_, position); }

 private:
  ConsoleWidgetSet& ws_;
  int min_ = 0;
  int max_ = 100;
};

ConsoleWidgetSet::ConsoleWidgetSet(Terminal& terminal, Policy policy, CriticalWork* critical,
                                   headless::TimeSource time)
    : terminal_(terminal), policy_(std::move(policy)), critical_(critical), engine_(nullptr, time) {
  // Nothing reads the back-end calls of a console run: they are not kept.
  engine_.SetRecordCalls(false);
  // A run ends by itself; the engine's limit only guards against a loop that never would.
  engine_.SetTimeLimit(~std::uint64_t{0});
}

ConsoleWidgetSet::~ConsoleWidgetSet() = default;

std::unique_ptr<WsComboBox> ConsoleWidgetSet::CreateComboBox(TComboBox&) {
  return std::make_unique<DriveList>(*this);
}

std::unique_ptr<WsProgressBar> ConsoleWidgetSet::CreateProgressBar(TProgressBar&) {
  return std::make_unique<ProgressLine>(*this);
}

// Does nothing outside critical work.
void ConsoleWidgetSet::ShowProgress(int min, int max, int position) {
  if (!running_)
    return;
  // span is at least 1, so a range with max <= min cannot divide by zero. For example, min 0, max
  // 200 and position 50 give 25%, which fills 7 of the 30 bar cells, or the 20% step on plain
  // lines.
  const int span = std::max(1, max - min);
  const int percent = std::clamp((position - min) * 100 / span, 0, 100);
  const std::string drive = driveList_ != nullptr ? driveList_->Selected() : std::string();
  if (terminal_.ShowsProgressInPlace()) {
    // The line is rewritten only when the percent changes or no line is open. The padding keeps
    // the percent three columns wide.
    if (percent == shownPercent_ && lineOpen_)
      return;
    const int filled = percent * kBarWidth / 100;
    terminal_.Write("\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] " +
                    (percent < 10    ? "  "
                     : percent < 100 ? " "
                                     : "") +
                    std::to_string(percent) + "%  " + drive);
    lineOpen_ = true;
    shownPercent_ = percent;
    return;
  }
  // Each 10% step is printed once. Because EndProgressLine resets the value to -1, the 0% step
  // prints again after it.
  const int step = percent / kPlainStepPercent * kPlainStepPercent;
  if (step == shownPercent_)
    return;
  shownPercent_ = step;
  terminal_.Write("progress " + std::to_string(step) + "%  " + drive + "\n");
}

void ConsoleWidgetSet::EndProgressLine() {
  // Ends the in-place line so the next text starts on a fresh line. The reset lets the next
  // progress show even at the same percent.
  if (lineOpen_)
    terminal_.Write("\n");
  lineOpen_ = false;
  shownPercent_ = -1;
}

void ConsoleWidgetSet::RunMainLoop(Application& app) {
  engine_.RunMainLoop(app);
  EndProgressLine();
}

// Returns no answer when the terminal is not interactive or input ends. Any answer other than yes
// or no is asked again.
std::optional<ModalResult> ConsoleWidgetSet::AskPerson(const MessageBoxRequest&) {
  if (!terminal_.Interactive())
    return std::nullopt;
  for (;;) {
    terminal_.Write("Continue? [y/n] ");
    const std::optional<std::string> line = terminal_.ReadLine();
    if (!line)
      return std::nullopt;
    const std::string answer = Lower(Trimmed(*line));
    if (answer == "y" || answer == "yes")
      return ModalResult::kYes;
    if (answer == "n" || answer == "no")
      return ModalResult::kNo;
  }
}

ModalResult ConsoleWidgetSet::ShowMessageBox(const MessageBoxRequest& request) {
  EndProgressLine();
  const std::string title = request.caption.value_or(engine_.Title());
  terminal_.Write(title + ": " + request.text + "\n");
  ModalResult answer = ModalResult::kOk;
  // Only yes/no boxes are decided. Every other box answers Ok.
  if (request.buttons == MessageButtons::kYesNo) {
    std::optional<ModalResult> decided = policy_ ? policy_(request) : std::nullopt;
    if (decided) {
      terminal_.Write(std::string(*decided == ModalResult::kYes ? "Yes" : "No") +
                      " (from the command line)\n");
    } else {
      decided = AskPerson(request);
      if (!decided)
        terminal_.Write("No (nobody to ask)\n");
    }
    answer = decided.value_or(ModalResult::kNo);
  }
  // Each box is kept together with the answer it got.
  boxes_.push_back({request, answer});
  engine_.Answer(answer);
  return engine_.ShowMessageBox(request);
}

void ConsoleWidgetSet::ShowException(const std::exception& e) {
  EndProgressLine();
  terminal_.Write(engine_.Title() + ": " + e.what() + "\n");
  engine_.ShowException(e);
}

void ConsoleWidgetSet::BeginCriticalWork(const std::string& who, const std::string& why) {
  // Progress is shown only from here until EndCriticalWork.
  running_ = true;
  if (critical_ != nullptr)
    critical_->Begin(who, why);
}

bool ConsoleWidgetSet::EndCriticalWork() {
  EndProgressLine();
  running_ = false;
  // Without a critical-work tracker this is always false.
  return critical_ != nullptr && critical_->End();
}

}  // namespace ui::console
