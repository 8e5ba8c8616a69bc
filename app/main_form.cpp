// Construction of the main window and its event handlers.
#include <algorithm>
#include <cctype>
#include <string>

#include "app/main.h"

namespace app {

TForm1::TForm1(ui::Application& application, Program& program)
    : ui::TForm(application),
      program_(program),
      workflow_{program.transport, program.image, program.startup, program.update, bridge_} {
  // The form and its controls exist from here on; both timers tick whenever messages are
  // processed.
  LoadFormResource();
  program_.Form1 = this;
  SetCaption(kWindowCaption);

  std::string tag = program_.image.VersionTag.data();
  eUpdate.SetText(tag);
  std::transform(tag.begin(), tag.end(), tag.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  eUpdate.SetText(tag);
  image::DecodeVersionTag(program_.image);
  if (!eUpdate.Text().empty())
    bbFlash.SetEnabled(true);

  update::IdentifyDrives(workflow_);
}

void TForm1::bbFlashClick(ui::TComponent&) {
  update::bbFlashClick(workflow_);
}

void TForm1::FormClose(ui::TComponent&, ui::CloseAction&) {
  QuitApplication(program_);
}

void TForm1::btnExitClick(ui::TComponent&) {
  QuitApplication(program_);
}

void TForm1::cbDrvChange(ui::TComponent&) {
  update::DriveListChanged(workflow_, cbDrv.ItemIndex());
}

void TForm1::eUpdateClick(ui::TComponent&) {
  ++program_.UnlockClicks;  // 8 bits: wraps from 255 to 0 on purpose
  // Never while an update runs: a click could start a second run inside the first.
  if (program_.UnlockClicks == kUnlockClickCount && !program_.update.Running) {
    bbFlash.SetEnabled(true);
  }
}

void TForm1::Timer1Timer(ui::TComponent&) {
  Timer1.SetTag(static_cast<std::int32_t>(static_cast<std::uint32_t>(Timer1.Tag()) + 1u));
}

// The watchdog: the 22nd tick asks the application to end, whatever is running.
void TForm1::Timer2Timer(ui::TComponent&) {
  if (Timer2.Tag() <= 20) {
    Timer2.SetTag(Timer2.Tag() + 1);
  } else {
    program_.app.Terminate();
    Timer2.SetEnabled(false);
  }
}

}  // namespace app
