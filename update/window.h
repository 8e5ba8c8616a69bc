// What the update workflow may do to the main window and the application, and nothing more.
#pragma once

#include <cstdint>
#include <string>

#include "ui/types.h"
#include "update/messages.h"

namespace update {

class MainWindow {
 public:
  virtual ~MainWindow() = default;

  // The drive list.
  virtual void AddDriveItem(const std::string& text) = 0;
  virtual void SetDriveItem(int index, const std::string& text) = 0;
  virtual void SelectDriveItem(int index) = 0;
  virtual int SelectedDriveItem() const = 0;
  virtual void ShowDriveList(bool visible) = 0;
  virtual void FocusDriveList() = 0;
  // The panel with the Update and Exit buttons.
  virtual void ShowButtons(bool visible) = 0;
  virtual void DisableButtons() = 0;
  virtual void SetProgressRange(int min, int max) = 0;
  virtual void SetPosition(int position) = 0;
  virtual void SetWatchdog(bool enabled) = 0;
  // Closes the window as the user would; its close handler quits.
  virtual void CloseWindow() = 0;

  virtual ui::ModalResult Show(Message message) = 0;
  virtual void WaitTicks(std::int32_t n) = 0;
  virtual void QuitApplication() = 0;
  virtual void SetSystemMenuIcon(bool on) = 0;
  // The run that writes drives: nothing outside the program may interrupt it between the two.
  virtual void BeginCriticalWork() = 0;
  virtual void EndCriticalWork() = 0;
  // Whether a request to end the program came since BeginCriticalWork: no further drive is
  // started then.
  virtual bool EndRequested() = 0;
  // Milliseconds on the widget set's clock, for the bounded waits.
  virtual std::uint64_t NowMs() = 0;
};

}  // namespace update
