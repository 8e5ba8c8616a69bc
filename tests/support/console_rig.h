// The console front end on the simulated bus and the console widget set's virtual clock, for
// tests: a scripted terminal, a bus of drives, the options as a command line gives them; what
// came out, what the drives were sent and what they hold.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/console.h"
#include "aspi/sim/config.h"
#include "aspi/sim/drive.h"
#include "aspi/sim/fault.h"
#include "aspi/sim/inprocess.h"
#include "aspi/sim/manager.h"
#include "image/header.h"
#include "os/fake.h"
#include "tests/update/scenario.h"
#include "tools/test_image.h"
#include "ui/console/console.h"

namespace console_rig {

using aspi::sim::DriveConfig;

class FakeTerminal final : public ui::console::Terminal {
 public:
  void Write(std::string_view text) override { written += text; }
  bool ShowsProgressInPlace() const override { return inPlace; }
  bool Interactive() const override { return interactive; }
  std::optional<std::string> ReadLine() override {
    if (lines.empty())
      return std::nullopt;
    std::string line = lines.front();
    lines.pop_front();
    return line;
  }

  std::string written;
  bool inPlace = false;
  bool interactive = false;
  std::deque<std::string> lines;
};

struct ConsoleRun {
  int status = 0;
  std::string document;
  std::string text;
  std::vector<aspi::sim::TraceEntry> trace;
  std::vector<std::string> revisions;  // each drive's at the end, in the order given
  bool flashHoldsImage = false;        // the first drive's
};

// Runs the options over a bus of drives at adapter 0, targets 0, 1, ...
inline ConsoleRun RunConsole(const std::vector<std::string>& arguments,
                             const std::vector<DriveConfig>& drives, FakeTerminal terminal = {},
                             const std::vector<aspi::sim::Fault>& faults = {},
                             const tools::TestImageOptions& imageOptions = {},
                             ui::console::CriticalWork* critical = nullptr) {
  std::vector<const char*> argv = {"brisolt"};
  for (const std::string& a : arguments)
    argv.push_back(a.c_str());
  const app::CommandLine line = app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  if (line.kind != app::CommandLine::Kind::kConsole)
    throw std::invalid_argument("not a console command line: " + line.problem);

  tools::TestSlots slots;
  const image::ImageState image = tools::MakeTestImageState(slots, imageOptions);
  aspi::sim::Bus bus;
  bus.AddAdapter();
  // A drive another program holds keeps its target, empty on this bus.
  aspi::sim::BusConfig config;
  for (std::size_t i = 0; i < drives.size(); ++i) {
    config.drives.push_back({0, static_cast<std::uint8_t>(i), drives[i]});
    if (!drives[i].heldElsewhere)
      bus.Attach(0, static_cast<std::uint8_t>(i), std::make_unique<aspi::sim::Drive>(drives[i]));
  }
  aspi::sim::Manager manager(std::move(bus), aspi::sim::Completion::BeforeReturn);
  manager.SetHeld(aspi::sim::HeldDevicesOf(config));
  for (const aspi::sim::Fault& f : faults)
    manager.AddFault(f);
  aspi::sim::InProcessLibrary library(manager);
  os::FakeServices os;
  os.Register(os.programDirectory + "\\wnaspi32.dll",
              {{aspi::kGetSupportInfoName,
                reinterpret_cast<os::EntryPoint>(library.entryPoints().getSupportInfo)},
               {aspi::kSendCommandName,
                reinterpret_cast<os::EntryPoint>(library.entryPoints().sendCommand)},
               {aspi::kHeldDevicesName,
                reinterpret_cast<os::EntryPoint>(library.entryPoints().heldDevices)}});

  ConsoleRun run;
  if (const std::optional<std::string> refusal = app::Refusal(line.console, terminal)) {
    run.status = app::kExitUsage;
    run.text = *refusal;
    return run;
  }
  ui::console::ConsoleWidgetSet widgets(terminal, app::PolicyFor(line.console), critical,
                                        ui::headless::TimeSource::kVirtual);
  // The simulator's commands take time on the console's virtual clock.
  scenario::ClockBridge clock(widgets.Engine());
  manager.SetClock(&clock);
  const app::ConsoleResult result =
      app::RunConsole(line.console, widgets, os, image, "test (firmware DU07)");
  run.status = result.status;
  run.document = result.document;
  run.text = terminal.written;
  run.trace = manager.TraceEntries();
  for (std::size_t i = 0; i < drives.size(); ++i)
    run.revisions.push_back(
        drives[i].heldElsewhere
            ? drives[i].identity.revision
            : manager.bus().As<aspi::sim::Drive>(0, static_cast<std::uint8_t>(i)).state().revision);
  if (!drives.empty() && !drives.front().heldElsewhere) {
    const auto& flash = manager.bus().As<aspi::sim::Drive>(0, 0).state().flash;
    const auto slot = image::SlotBytes(image, image::Slot::B);
    const std::size_t n = std::min<std::size_t>(0xC3D7F, flash.size());
    run.flashHoldsImage = std::equal(flash.begin(), flash.begin() + n, slot.begin());
  }
  return run;
}

}  // namespace console_rig
