// A widget set that passes everything on to another one; a test derives from it to change
// one or two things (the clock, what a busy wait does) and keeps the rest of the inner set.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "ui/widgetset.h"

namespace test_support {

// Each override calls the same member of the inner set with the same arguments and returns its
// result, so the created widgets (owned by the caller through unique_ptr), the message box's
// result and EndCriticalWork's flag all come straight from the inner set. A derived test class
// overrides only what it changes; every member it leaves alone behaves as the inner set's does.
class ForwardingWidgetSet : public ui::WidgetSet {
 public:
  // The inner set is held by reference and not owned, so it must outlive this object; nothing here
  // creates or destroys it.
  explicit ForwardingWidgetSet(ui::WidgetSet& inner) : inner_(inner) {}

  std::unique_ptr<ui::WsForm> CreateForm(ui::TForm& c) override { return inner_.CreateForm(c); }
  std::unique_ptr<ui::WsComboBox> CreateComboBox(ui::TComboBox& c) override {
    return inner_.CreateComboBox(c);
  }
  std::unique_ptr<ui::WsEdit> CreateEdit(ui::TEdit& c) override { return inner_.CreateEdit(c); }
  std::unique_ptr<ui::WsButton> CreateButton(ui::TButton& c) override {
    return inner_.CreateButton(c);
  }
  std::unique_ptr<ui::WsButton> CreateBitBtn(ui::TBitBtn& c) override {
    return inner_.CreateBitBtn(c);
  }
  std::unique_ptr<ui::WsPanel> CreatePanel(ui::TPanel& c) override { return inner_.CreatePanel(c); }
  std::unique_ptr<ui::WsLabel> CreateLabel(ui::TLabel& c) override { return inner_.CreateLabel(c); }
  std::unique_ptr<ui::WsProgressBar> CreateProgressBar(ui::TProgressBar& c) override {
    return inner_.CreateProgressBar(c);
  }
  std::unique_ptr<ui::WsTimer> CreateTimer(ui::TTimer& c) override { return inner_.CreateTimer(c); }
  void SetTitle(const std::string& title) override { inner_.SetTitle(title); }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  void RunMainLoop(ui::Application& app) override { inner_.RunMainLoop(app); }
  ui::ModalResult ShowMessageBox(const ui::MessageBoxRequest& request) override {
    return inner_.ShowMessageBox(request);
  }
  void ShowException(const std::exception& e) override { inner_.ShowException(e); }
  std::uint64_t MonotonicMs() override { return inner_.MonotonicMs(); }
  // The status pointer is handed on untouched; what is read through it, and for how long, is up to
  // the inner set.
  void BeginSpin(const std::uint8_t* status) override { inner_.BeginSpin(status); }
  void SpinPause() override { inner_.SpinPause(); }
  void WaitForMessages() override { inner_.WaitForMessages(); }
  bool BringRunningInstanceForward(const std::string& title) override {
    return inner_.BringRunningInstanceForward(title);
  }
  void RegisterInstance(const std::string& title) override { inner_.RegisterInstance(title); }
  void BeginCriticalWork(const std::string& who, const std::string& why) override {
    inner_.BeginCriticalWork(who, why);
  }
  bool EndCriticalWork() override { return inner_.EndCriticalWork(); }

 private:
  // A reference member makes the implicit copy assignment deleted, so a forwarding set can only be
  // constructed around an inner one, never assigned.
  ui::WidgetSet& inner_;
};

}  // namespace test_support
