// A transport wired to a simulated manager through the OS fake, on the fake pump's clock.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "aspi/sim/inprocess.h"
#include "aspi/sim/manager.h"
#include "os/fake.h"
#include "tests/transport/fake_pump.h"
#include "transport/transport.h"

namespace testing_support {

// Where the fake's defaults (Windows 5.1, program directory) put the manager library.
inline const std::string kProgramLibrary = "C:\\Program Files\\Brisolt\\wnaspi32.dll";

inline os::FakeServices::EntryTable EntryTableOf(const aspi::sim::EntryPoints& entries) {
  return {
      {aspi::kGetSupportInfoName, reinterpret_cast<os::EntryPoint>(entries.getSupportInfo)},
      {aspi::kSendCommandName, reinterpret_cast<os::EntryPoint>(entries.sendCommand)},
  };
}

struct Rig {
  explicit Rig(aspi::sim::Bus bus,
               aspi::sim::Completion completion = aspi::sim::Completion::BeforeReturn)
      : manager(std::move(bus), completion), library(manager) {
    manager.SetClock(&pump);
    services.Register(kProgramLibrary, EntryTableOf(library.entryPoints()));
    t->os = &services;
    t->pump = &pump;
  }

  os::FakeServices services;
  FakePump pump;
  aspi::sim::Manager manager;
  aspi::sim::InProcessLibrary library;
  // Heap-held: the transport carries a 64 KiB buffer.
  std::unique_ptr<transport::Transport> t = std::make_unique<transport::Transport>();
};

}  // namespace testing_support
