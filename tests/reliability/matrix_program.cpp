/*
 * Runs the whole program against a simulated bus and a prepared image. SharedImage builds each
 * image once per letter and signedness and keeps it for the life of the process. MatrixProgram
 * puts the given drives on a fresh bus owned by its manager. Run then registers that manager's
 * entry points, as wrapped by the caller, and runs the program's entry.
 */
#include "tests/reliability/matrix_program.h"

#include <map>
#include <string>
#include <utility>

#include "app/entry.h"
#include "tools/test_image.h"

namespace reliability {

namespace {
struct PreparedImage {
  PreparedImage(char letter, bool isSigned)
      : state(tools::MakeTestImageState(
            slots,
            tools::TestImageOptions{.tag = std::string(1, letter) + "U07", .isSigned = isSigned})) {
  }
  // Declared before state so it is initialized first, since state's initializer is handed these
  // slots.
  tools::TestSlots slots;
  image::ImageState state;
};
}  // namespace

const image::ImageState& SharedImage(char letter, bool isSigned) {
  static std::map<std::pair<char, bool>, std::unique_ptr<PreparedImage>> images;
  // A missing key inserts an empty pointer, which the next line fills. Each later call with the
  // same pair returns the same state.
  auto& prepared = images[{letter, isSigned}];
  if (!prepared)
    prepared = std::make_unique<PreparedImage>(letter, isSigned);
  return prepared->state;
}

MatrixProgram::MatrixProgram(const image::ImageState& image,
                             const std::vector<aspi::sim::PlacedDrive>& drives)
    : image_(image) {
  aspi::sim::Bus bus;
  for (const aspi::sim::PlacedDrive& placed : drives) {
    // Adapters are numbered densely. A drive placed on adapter 1 of an empty bus first adds
    // adapters 0 and 1.
    while (bus.AdapterCount() <= placed.adapter)
      bus.AddAdapter();
    bus.Attach(placed.adapter, placed.target, std::make_unique<aspi::sim::Drive>(placed.drive));
  }
  manager_ =
      std::make_unique<aspi::sim::Manager>(std::move(bus), aspi::sim::Completion::BeforeReturn);
  manager_->SetClock(&clock_);
}

int MatrixProgram::Run(const Wrap& wrap) {
  aspi::sim::InProcessLibrary library(*manager_);
  const aspi::sim::EntryPoints entries = wrap(library.entryPoints());
  // Registered under the program's own directory, so the program finds the manager beside itself.
  os.Register(
      os.programDirectory + "\\wnaspi32.dll",
      {{aspi::kGetSupportInfoName, reinterpret_cast<os::EntryPoint>(entries.getSupportInfo)},
       {aspi::kSendCommandName, reinterpret_cast<os::EntryPoint>(entries.sendCommand)}});
  return app::BrisoltMain(ws, os, image_);
}

}  // namespace reliability
