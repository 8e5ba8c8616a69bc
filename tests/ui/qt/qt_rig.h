// What the Qt tests share: one QApplication on the offscreen platform with a private runtime
// directory (so the instance guard of a test meets no one else's) and no system bus (so an
// update takes no lock of the machine's login manager), real-time waits with a bound, and a
// scripted user that answers message boxes and clicks.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

// Failure messages show Qt's strings as text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace qt_testing {

// Makes the application on the first call. Every test calls it before any widget exists.
QApplication& QtApp();
// The private runtime directory of this test process, made on the first call (a death test's
// child takes its parent's: call this before the death test).
QString RuntimeDirectory();

// Processes events until `done` holds or the limit passes; says whether it held.
bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000);

// The message box that is open and waiting, if one is.
QMessageBox* OpenBox();

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Answers each message box as it opens, in order, and remembers what each showed. A box
// beyond the script is recorded and sent away with its escape button, so a test fails on
// it instead of hanging.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(std::vector<QMessageBox::StandardButton> answers);
  // Looks at each box, and at the window behind it, before the box is answered.
  std::function<void(QMessageBox&)> onBox;
  const std::vector<SeenBox>& seen() const { return seen_; }
  std::size_t unanswered() const { return answers_.size(); }

 private:
  void Poll();
  std::vector<QMessageBox::StandardButton> answers_;
  std::vector<SeenBox> seen_;
  QTimer poll_;
};

// Calls `action` once from event processing when `ready` first holds; the action runs from a
// timer of its own, so it may take as long as it likes (an Update run) without holding up
// the box answerer.
class WhenReady {
 public:
  WhenReady(std::function<bool()> ready, std::function<void()> action);
  bool done() const { return done_; }

 private:
  std::function<bool()> ready_;
  std::function<void()> action_;
  bool done_ = false;
  QTimer poll_;
};

}  // namespace qt_testing
