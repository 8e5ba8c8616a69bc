// The headless widget set for runs against a manager that completes requests on its own
// thread: each pass of the program's busy wait gives the processor away (or sleeps for a
// given time) before the virtual clock counts its millisecond, so that the manager's worker
// gets to finish the request and a request that is really lost is still given up.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ui/headless/headless.h"

namespace reliability {

class PacedWidgetSet final : public ui::WidgetSet {
 public:
  // No pause: each pass of a busy wait only yields the processor.
  explicit PacedWidgetSet(ui::headless::HeadlessWidgetSet& inner,
                          std::chrono::microseconds pause = std::chrono::microseconds(0))
      : inner_(inner), pause_(pause) {}

  std::unique_ptr<ui::WsForm> CreateForm(ui::TForm& f) override { return inner_.CreateForm(f); }
  std::unique_ptr<ui::WsComboBox> CreateComboBox(ui::TComboBox& c) override {
    return inner_.CreateComboBox(c);
  }
  std::unique_ptr<ui::WsEdit> CreateEdit(ui::TEdit& e) override { return inner_.CreateEdit(e); }
  std::unique_ptr<ui::WsButton> CreateButton(ui::TButton& b) override {
    return inner_.CreateButton(b);
  }
  std::unique_ptr<ui::WsButton> CreateBitBtn(ui::TBitBtn& b) override {
    return inner_.CreateBitBtn(b);
  }
  std::unique_ptr<ui::WsPanel> CreatePanel(ui::TPanel& p) override { return inner_.CreatePanel(p); }
  std::unique_ptr<ui::WsLabel> CreateLabel(ui::TLabel& l) override { return inner_.CreateLabel(l); }
  std::unique_ptr<ui::WsProgressBar> CreateProgressBar(ui::TProgressBar& p) override {
    return inner_.CreateProgressBar(p);
  }
  std::unique_ptr<ui::WsTimer> CreateTimer(ui::TTimer& t) override { return inner_.CreateTimer(t); }
  void SetTitle(const std::string& title) override { inner_.SetTitle(title); }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  void RunMainLoop(ui::Application& app) override { inner_.RunMainLoop(app); }
  ui::ModalResult ShowMessageBox(const ui::MessageBoxRequest& r) override {
    return inner_.ShowMessageBox(r);
  }
  void ShowException(const std::exception& e) override { inner_.ShowException(e); }
  std::uint64_t MonotonicMs() override { return inner_.MonotonicMs(); }
  void SpinPause() override {
    inner_.SpinPause();
    if (pause_.count() == 0)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(pause_);
  }
  bool BringRunningInstanceForward(const std::string& title) override {
    return inner_.BringRunningInstanceForward(title);
  }
  void RegisterInstance(const std::string& title) override { inner_.RegisterInstance(title); }

 private:
  ui::headless::HeadlessWidgetSet& inner_;
  std::chrono::microseconds pause_;
};

}  // namespace reliability
