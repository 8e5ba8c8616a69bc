// The shell operations that the rest of the program leans on.
#include "app/main.h"

namespace app {

void WaitTicks(Program& program, std::int32_t n) {
  ui::TTimer& timer = program.Form1->Timer1;
  timer.SetEnabled(true);  // already running: its period goes on
  timer.SetTag(0);
  // Every message is handled as it comes; between them the thread waits in the widget set.
  while (timer.Tag() < n)
    program.app.WaitForMessages();
  timer.SetEnabled(false);
}

void QuitApplication(Program& program) {
  program.app.Terminate();
  if (!program.update.Running)
    transport::ReleaseAspi(program.transport);
}

void SetSystemMenuIcon(Program& program, bool on) {
  ui::BorderIcons icons = program.Form1->GetBorderIcons();
  if (on) {
    icons.Include(ui::BorderIcon::kSystemMenu);
  } else {
    icons.Exclude(ui::BorderIcon::kSystemMenu);
  }
  program.Form1->SetBorderIcons(icons);
}

}  // namespace app
