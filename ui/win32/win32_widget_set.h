// The Win32 back end of the form framework: plain windows and standard controls, real time.
//
// An application-level window, hidden until the main form is first shown and then kept at
// zero size like the task bar's own entry for the program, carries the application's title:
// it owns every form, receives the timers' WM_TIMER messages, and is what a second start finds
// by its title. Forms are windows of a class of our own; the controls inside them are the
// platform's COMBOBOX, EDIT, BUTTON, STATIC and progress bar, and panels are a small window
// class of our own that paints a raised face with its caption and passes its children's
// notifications on to the form. Messages are processed only where the program asks for it
// (ProcessMessages, the main loop) and inside the platform's modal message boxes.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/types.h"
#include "ui/widgetset.h"
#include "ui/win32/power.h"
#include "ui/win32/session_end.h"

namespace ui::win32 {

class NativeControl;

class Win32WidgetSet final : public WidgetSet {
 public:
  // `blockReason`: the functions that show why the program holds off the session's end;
  // `power`: those that keep the system awake meanwhile. A test gives its own.
  explicit Win32WidgetSet(HINSTANCE instance = ::GetModuleHandleW(nullptr),
                          ShutdownBlockReason blockReason = SystemShutdownBlockReason(),
                          PowerFunctions power = SystemPowerFunctions());
  ~Win32WidgetSet() override;
  Win32WidgetSet(const Win32WidgetSet&) = delete;
  Win32WidgetSet& operator=(const Win32WidgetSet&) = delete;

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
  // Refuses the session's end and keeps the system awake while it runs, with the reason shown
  // where the system can; reports whether the session asked to end meanwhile.
  void BeginCriticalWork(const std::string& who, const std::string& why) override;
  bool EndCriticalWork() override;

  // ---- what tests and the instance guard read
  // The application-level window; null until the title is set or a window needs an owner.
  HWND AppWindow() const { return appWindow_; }
  // The window of the first form that was given a back end.
  HWND MainWindow() const { return mainWindow_; }
  // The native window of a control while it has a back end, null otherwise.
  HWND Window(const TControl& control) const;

  // ---- used by the back ends and the window procedures
  HINSTANCE Instance() const { return instance_; }
  // Creates the application-level window if it does not exist yet.
  HWND EnsureAppWindow();
  void Register(NativeControl& control);
  void Unregister(const NativeControl& control);
  // The back end that owns a window of ours, null for any other window.
  NativeControl* Find(HWND window) const;
  // A font for the framework's description, made once and kept for the widget set's life.
  HFONT FontFor(const Font& font);
  void SetMainWindow(HWND window) { mainWindow_ = window; }
  // Timers: each gets an id on the application window; WM_TIMER with that id fires it.
  UINT_PTR AddTimer(TTimer& owner);
  void RemoveTimer(UINT_PTR id);
  void FireTimer(UINT_PTR id);
  // Messages to the application window: timers, a close from the task bar, the focus.
  bool OnAppWindowMessage(UINT message, WPARAM wp, LPARAM lp, LRESULT& result);
  // The system's questions to each top-level window of ours whether the session may end and
  // whether the system may suspend: no to both while critical work runs.
  bool OnSystemQuery(UINT message, WPARAM wp, LRESULT& result);

  // Runs a component's event from a window procedure. An exception must not cross the
  // platform's message dispatch: it is kept, every open message box is closed, and it is
  // thrown again where the program let messages through.
  template <class Event>
  void Deliver(Event&& event) {
    if (pending_)
      return;  // the program is on its way out of the loop that processes this
    try {
      event();
    } catch (...) {
      KeepException(std::current_exception());
    }
  }

 private:
  // Takes one message off the queue and dispatches it; false when none was waiting.
  bool DispatchOne();
  void KeepException(std::exception_ptr exception);
  void RethrowPending();
  HWND MessageBoxOwner() const;
  enum class GuardTaken : std::uint8_t { kByUs, kByAnother, kNot };
  GuardTaken TakeInstanceGuard(const std::string& title);
  // Brings a running instance's window forward; false when there is none.
  bool BringForward(const std::string& title);

  HINSTANCE instance_;
  HWND appWindow_ = nullptr;
  HWND mainWindow_ = nullptr;
  std::string title_;
  std::map<HWND, NativeControl*> controls_;
  std::vector<std::pair<Font, HFONT>> fonts_;
  std::map<UINT_PTR, TTimer*> timers_;
  UINT_PTR nextTimerId_ = 1;
  int openBoxes_ = 0;
  // A WM_QUIT was taken off the queue: the main loop ends at its next turn.
  bool quitPosted_ = false;
  bool mainHiddenByMinimise_ = false;
  ShutdownBlockReason blockReason_;
  bool critical_ = false;
  // The session asked to end during the critical work and was told no.
  bool endRefused_ = false;
  // The window that the shown reason belongs to, while there is one.
  HWND reasonWindow_ = nullptr;
  AwakeHold awake_;
  // The named mutex that makes this process the running instance, held for its life.
  HANDLE instanceGuard_ = nullptr;
  std::exception_ptr pending_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace ui::win32
