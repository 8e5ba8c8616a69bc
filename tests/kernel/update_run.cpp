// The whole program, run once inside the guest of scripts/kernel-drive-test: TForm1 on the
// headless widget set on the real clock (its timers, waits and scripted click take real
// time, as the drives behind a kernel do), the Update button clicked once the drives are
// listed, every message box answered Yes (a question) or OK, and the manager
// (libwnaspi32.so) loaded from this program's own directory through the real os/ loader. The
// guest runs it once beside the simulated manager and once beside the SG_IO manager in front
// of brisolt-usb-drive (or brisolt-drive), and compares what the drives saw.
//
//   kernel_update_run TAG [--unsigned] [--console]
//
// TAG is the image's four-character version tag, whose first letter names the family. Prints
// every message box as "message: <text>" and then "exit code N". With --console it is the
// console's `--update --yes` instead (each drive judged on its own, as the console does), the
// run to compare a console run of the program with; its exit code is the console's status.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/console.h"
#include "app/entry.h"
#include "os/os.h"
#include "tools/test_image.h"
#include "ui/console/console.h"
#include "ui/controls.h"
#include "ui/headless/headless.h"

namespace {

// The console's text goes nowhere: the boxes are printed from the widget set's record.
class Unwatched final : public ui::console::Terminal {
 public:
  void Write(std::string_view) override {}
  bool ShowsProgressInPlace() const override { return false; }
  bool Interactive() const override { return false; }
  std::optional<std::string> ReadLine() override { return std::nullopt; }
};

int ConsoleUpdate(const image::ImageState& image) {
  app::ConsoleOptions options;
  options.action = app::ConsoleOptions::Action::kUpdate;
  options.yes = true;
  Unwatched terminal;
  ui::console::ConsoleWidgetSet widgets(terminal, app::PolicyFor(options), nullptr,
                                        ui::headless::TimeSource::kReal);
  int status = -1;
  try {
    status = app::RunConsole(options, widgets, os::NativeServices(), image, "kernel run").status;
  } catch (const std::exception& e) {
    std::printf("the run ended with an exception: %s\n", e.what());
  }
  for (const ui::console::ShownBox& box : widgets.Boxes())
    std::printf("message: %s\n", box.request.text.c_str());
  std::printf("exit code %d\n", status);
  return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]).size() != 4) {
    std::fprintf(stderr, "usage: %s TAG [--unsigned] [--console]\n", argv[0]);
    return 2;
  }
  bool isSigned = true;
  bool console = false;
  for (int i = 2; i < argc; ++i) {
    isSigned = isSigned && std::string_view(argv[i]) != "--unsigned";
    console = console || std::string_view(argv[i]) == "--console";
  }
  tools::TestSlots slots;
  const image::ImageState image = tools::MakeTestImageState(
      slots, tools::TestImageOptions{.tag = argv[1], .isSigned = isSigned});
  if (console)
    return ConsoleUpdate(image);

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
