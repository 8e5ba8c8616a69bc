// The application object: title, forms, the main loop, message processing, termination,
// message boxes and the standard exception display.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/form_host.h"
#include "ui/forms.h"
#include "ui/message_pump.h"
#include "ui/widgetset.h"

namespace ui {

class Application final : public MessagePump, public FormHost {
 public:
  explicit Application(WidgetSet& widgets) : widgets_(widgets) {}
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application() override;

  WidgetSet& Widgets() const override { return widgets_; }

  void Initialize() {}
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  // Creates a form owned by the application; the first one created becomes the main form.
  // The form's constructor runs inside this call.
  template <class F, class... Args>
  F& CreateForm(Args&&... args) {
    auto form = std::make_unique<F>(*this, std::forward<Args>(args)...);
    F& ref = *form;
    forms_.push_back(std::move(form));
    if (mainForm_ == nullptr)
      mainForm_ = &ref;
    return ref;
  }
  TForm* MainForm() const override { return mainForm_; }

  // Shows the main form and runs the main loop until a terminate request is seen there.
  void Run();
  // Asks the main loop to end. Handlers that are running go on to their own end.
  void Terminate() override { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  void ProcessMessages() override { widgets_.ProcessMessages(); }
  std::uint64_t NowMs() override { return widgets_.MonotonicMs(); }
  void SpinPause() override { widgets_.SpinPause(); }
  void BeginSpin(const std::uint8_t* status) override { widgets_.BeginSpin(status); }
  // See WidgetSet.
  void WaitForMessages() { widgets_.WaitForMessages(); }

  ModalResult MessageBox(const MessageBoxRequest& request) {
    return widgets_.ShowMessageBox(request);
  }
  void ShowException(const std::exception& e) { widgets_.ShowException(e); }

  // See WidgetSet: true when a request to end the program was held off meanwhile.
  void BeginCriticalWork(const std::string& who, const std::string& why) {
    widgets_.BeginCriticalWork(who, why);
  }
  bool EndCriticalWork() { return widgets_.EndCriticalWork(); }
  bool EndRequested() { return widgets_.EndRequested(); }

  void FormDestroyed(const TForm& form) override;

 private:
  WidgetSet& widgets_;
  std::string title_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

}  // namespace ui
