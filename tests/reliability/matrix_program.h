// The whole program on the headless widget set and the simulated bus, run as the scenario
// tests run it, except that the image is built once per process and shared: the matrix runs
// the same few scenarios thousands of times.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "aspi/sim/config.h"
#include "aspi/sim/inprocess.h"
#include "aspi/sim/manager.h"
#include "image/image.h"
#include "os/fake.h"
#include "tests/update/scenario.h"
#include "ui/headless/headless.h"

namespace reliability {

// The image with the tag "<letter>U07", signed or not, built on first use.
const image::ImageState& SharedImage(char letter, bool isSigned);

class MatrixProgram {
 public:
  using Wrap = std::function<aspi::sim::EntryPoints(const aspi::sim::EntryPoints&)>;

  MatrixProgram(const image::ImageState& image, const std::vector<aspi::sim::PlacedDrive>& drives);

  void AddFault(const aspi::sim::Fault& fault) { manager_->AddFault(fault); }
  // Runs the program from its start to its exit, with the manager's entry points as `wrap`
  // hands them to the program; returns the exit code.
  int Run(const Wrap& wrap);

  const aspi::sim::Drive& DriveAt(std::uint8_t adapter, std::uint8_t target) const {
    return manager_->bus().As<aspi::sim::Drive>(adapter, target);
  }
  std::vector<aspi::sim::TraceEntry> Trace() const { return manager_->TraceEntries(); }

  ui::headless::HeadlessWidgetSet ws;
  os::FakeServices os;

 private:
  scenario::ClockBridge clock_{ws};
  const image::ImageState& image_;
  std::unique_ptr<aspi::sim::Manager> manager_;
};

}  // namespace reliability
