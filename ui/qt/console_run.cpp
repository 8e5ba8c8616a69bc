// The console run on Linux: Qt's core application for the login manager's bus, no display.
#include <QCoreApplication>

#include "os/signal_hold.h"
#include "ui/desktop.h"
#include "ui/qt/sleep_inhibitor.h"

namespace ui {
namespace {

// Said for each ending signal held off: nobody may think the signal was lost.
constexpr char kHeldSignalNotice[] =
    "\nbrisolt: a drive's firmware is being written and cannot be stopped now; the program "
    "ends once that drive is done, and starts no other\n";

// The login manager's lock against sleep and shutdown, and the ending signals held off.
class ConsoleGuards final : public console::CriticalWork {
 public:
  void Begin(const std::string& who, const std::string& why) override {
    inhibitor_.Hold(who, why);
    signals_.Hold();
  }
  bool EndRequested() const override { return signals_.Requested(); }
  bool End() override {
    const bool asked = signals_.Release();
    inhibitor_.Release();
    return asked;
  }

 private:
  qt::SleepInhibitor inhibitor_;
  os::SignalHold signals_{kHeldSignalNotice};
};

}  // namespace

int RunOnConsole(bool textToStandardError, const ConsoleProgram& program) {
  int argc = 1;
  char name[] = "brisolt";
  char* argv[] = {name, nullptr};
  QCoreApplication core(argc, argv);
  const std::unique_ptr<console::Terminal> terminal =
      console::StandardTerminal(textToStandardError);
  ConsoleGuards guards;
  return program(*terminal, guards);
}

}  // namespace ui
