// The whole program, run once inside the guest of scripts/kernel-drive-test: TForm1 on the
// headless widget set on the real clock (its timers, waits and scripted click take real
// time, as the drives behind a kernel do), the Update button clicked once the drives are
// listed, every message box answered Yes (a question) or OK, and the manager
// (libwnaspi32.so) loaded from this program's own directory through the real os/ loader. The
// guest runs it once beside the simulated manager and once beside the SG_IO manager in front
// of brisolt-usb-drive (or brisolt-drive), and compares what the drives saw.
//
//   kernel_update_run TAG [--unsigned]
//
// TAG is the image's four-character version tag, whose first letter names the family. Prints
// every message box as "message: <text>" and then "exit code N".
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "app/entry.h"
#include "os/os.h"
#include "tools/test_image.h"
#include "ui/controls.h"
#include "ui/headless/headless.h"

int main(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]).size() != 4) {
    std::fprintf(stderr, "usage: %s TAG [--unsigned]\n", argv[0]);
    return 2;
  }
  const bool isSigned = !(argc > 2 && std::string_view(argv[2]) == "--unsigned");
  tools::TestSlots slots;
  const image::ImageState image = tools::MakeTestImageState(
      slots, tools::TestImageOptions{.tag = argv[1], .isSigned = isSigned});

  ui::headless::HeadlessWidgetSet headless(nullptr, ui::headless::TimeSource::kReal);
  headless.SetAnswerProvider([](const ui::MessageBoxRequest& request) {
    std::printf("message: %s\n", request.text.c_str());
    std::fflush(stdout);
    const bool question = request.buttons != ui::MessageButtons::kOk;
    return ui::headless::ScriptedAnswer{question ? ui::ModalResult::kYes : ui::ModalResult::kOk};
  });
  // Update is pressed as soon as the button takes input, as a person would: start-up lists
  // the drives first, which through a busy kernel can take any time, so the press is tried
  // again every 100 ms until it lands.
  constexpr std::uint64_t kRetryMs = 100;
  std::function<void()> press = [&headless, &press] {
    auto* button = dynamic_cast<ui::TButton*>(headless.FindControl("bbFlash"));
    if (button != nullptr && button->CanReceiveInput())
      button->UserClick();
    else
      headless.At(headless.Now() + kRetryMs, press);
  };
  headless.At(0, press);
  int exitCode = -1;
  try {
    exitCode = app::BrisoltMain(headless, os::NativeServices(), image);
  } catch (const std::exception& e) {
    std::printf("the run ended with an exception: %s\n", e.what());
  }
  for (const std::string& e : headless.Exceptions()) {
    std::printf("exception shown: %s\n", e.c_str());
  }
  std::printf("exit code %d\n", exitCode);
  return exitCode == 0 ? 0 : 1;
}
