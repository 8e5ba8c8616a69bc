// The running program: the application object, the platform services and one instance of
// each subsystem's state. A test builds a fresh one for each case.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "os/os.h"
#include "transport/transport.h"
#include "ui/application.h"
#include "update/state.h"

namespace app {

class TForm1;

inline constexpr const char* kApplicationTitle = "VYK Brisolt";

struct Program {
  Program(ui::Application& application, os::Services& services, const image::ImageState& img)
      : app(application), os(services), image(img) {
    transport.os = &services;
    transport.pump = &application;
  }

  ui::Application& app;
  os::Services& os;
  transport::Transport transport;
  image::ImageState image;
  update::StartupState startup;
  update::UpdateState update;

  // Clicks on the version field, in 8 bits: the hidden unlock comes back every 256 clicks.
  std::uint8_t UnlockClicks = 0;
  // The main window, from the start of its construction.
  TForm1* Form1 = nullptr;
  // Whether the window closes itself a while after an update began (its watchdog); a run on
  // the console has no window that could stand forgotten, and ends by itself.
  bool SelfClose = true;
};

}  // namespace app
