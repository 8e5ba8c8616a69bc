// The Qt 6 Widgets back end of the form framework: real windows, real time. The program's
// components are realised as Qt widgets with the absolute geometry they are given; timers are
// QTimers whose ticks arrive only from event processing; message boxes are QMessageBoxes; a
// second start finds the running instance through a local socket.
//
// A QApplication must exist before the widget set is made and outlive it.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "ui/widgetset.h"

class QDBusConnection;
class QMessageBox;

namespace ui::qt {

class SingleInstance;
class SleepInhibitor;
class DeferredTermination;

class QtWidgetSet final : public WidgetSet {
 public:
  // `loginBus` gives the connection on which the login manager is asked to hold off sleep and
  // shutdown during critical work; the system bus when empty.
  explicit QtWidgetSet(std::function<QDBusConnection()> loginBus = {});
  ~QtWidgetSet() override;

  // ---- WidgetSet: factory
  std::unique_ptr<WsForm> CreateForm(TForm&) override;
  std::unique_ptr<WsComboBox> CreateComboBox(TComboBox&) override;
  std::unique_ptr<WsEdit> CreateEdit(TEdit&) override;
  std::unique_ptr<WsButton> CreateButton(TButton&) override;
  std::unique_ptr<WsPanel> CreatePanel(TPanel&) override;
  std::unique_ptr<WsLabel> CreateLabel(TLabel&) override;
  std::unique_ptr<WsProgressBar> CreateProgressBar(TProgressBar&) override;
  std::unique_ptr<WsTimer> CreateTimer(TTimer&) override;

  // ---- WidgetSet: application services
  void SetTitle(const std::string& title) override;
  void ProcessMessages() override;
  void WaitForMessages() override;
  void RunMainLoop(Application& app) override;
  ModalResult ShowMessageBox(const MessageBoxRequest& request) override;
  void ShowException(const std::exception& e) override;
  std::uint64_t MonotonicMs() override;
  bool BringRunningInstanceForward(const std::string& title) override;
  void RegisterInstance(const std::string& title) override;
  // Holds a lock of the login manager against shutdown and sleep, and holds off the signals
  // that end the program; a signal that came meanwhile is reported at the end.
  void BeginCriticalWork(const std::string& who, const std::string& why) override;
  bool EndCriticalWork() override;

  // The real widget of a control while it has a back end, null otherwise. Tests and the
  // instance guard read the window through these.
  QWidget* Widget(const TControl& control) const;
  // The window of the first form that was given a back end.
  QWidget* MainWindow() const { return mainWindow_; }

  // ---- used by the back ends
  void Register(const TControl& control, QWidget* widget);
  void Unregister(const TControl& control);
  // Runs a component's event from a Qt notification. An exception must not cross Qt's event
  // dispatch: it is kept, every open message box is closed, and it is thrown again where the
  // program let messages through (ProcessMessages, the main loop or the message box).
  template <class Event>
  void Deliver(Event&& event) {
    if (pending_)
      return;  // the program is on its way out of the loop that processes this
    try {
      event();
    } catch (...) {
      Keep(std::current_exception());
    }
  }

 private:
  void Keep(std::exception_ptr e);
  void RethrowPending();
  // The running instance's answer to a second start: its open message box, or else its main
  // window, restored and activated.
  void BringForward();

  std::unordered_map<const TControl*, QPointer<QWidget>> widgets_;
  QPointer<QWidget> mainWindow_;
  std::vector<QMessageBox*> openBoxes_;
  std::exception_ptr pending_;
  std::unique_ptr<SingleInstance> instance_;
  std::unique_ptr<SleepInhibitor> inhibitor_;
  std::unique_ptr<DeferredTermination> termination_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace ui::qt
