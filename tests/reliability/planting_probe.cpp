// The program as it starts on this system, with the platform's own services and the image it
// was built with, on the headless widget set: it answers No to the rights question (so that
// nothing is sent to a drive beyond start-up) and OK to every other box, and prints each box
// it was shown, one line each. A manager library completes requests on its own thread and in
// real time, so each pass of a busy wait sleeps the millisecond that it counts.
#include <cstdio>
#include <string>

#include "app/entry.h"
#include "image/image.h"
#include "os/os.h"
#include "tests/reliability/paced_widget_set.h"
#include "ui/headless/headless.h"

int main() {
  ui::headless::HeadlessWidgetSet ws;
  ws.SetAnswerProvider([](const ui::MessageBoxRequest& r) {
    return ui::headless::ScriptedAnswer{
        r.buttons == ui::MessageButtons::kYesNo ? ui::ModalResult::kNo : ui::ModalResult::kOk};
  });
  reliability::PacedWidgetSet paced(ws, std::chrono::milliseconds(1));
  const int exitCode = app::BrisoltMain(paced, os::NativeServices(), image::EmbeddedImage());
  for (const auto& shown : ws.Messages()) {
    std::string text = shown.request.text;
    for (char& c : text) {
      if (c == '\n')
        c = ' ';
    }
    std::printf("shown: %s\n", text.c_str());
  }
  return exitCode;
}
