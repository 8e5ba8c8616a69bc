#include "ui/application.h"

namespace ui {

Application::~Application() {
  // Newest first; each form tells the application when it goes.
  while (!forms_.empty()) {
    std::unique_ptr<TForm> form = std::move(forms_.back());
    forms_.pop_back();
  }
}

void Application::SetTitle(const std::string& title) {
  title_ = title;
  widgets_.SetTitle(title);
}

void Application::Run() {
  if (mainForm_ != nullptr)
    mainForm_->Show();
  widgets_.RunMainLoop(*this);
}

void Application::FormDestroyed(const TForm& form) {
  if (mainForm_ == &form)
    mainForm_ = nullptr;
}

}  // namespace ui
