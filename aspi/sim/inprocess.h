// The simulated manager as a library inside the test process. The entry points are plain C
// functions without a context argument, so each live binding takes one of a few fixed slots,
// and every slot has its own pair of entry points.
#pragma once

#include <cstddef>

#include "aspi/abi.h"
#include "aspi/sim/manager.h"

namespace aspi::sim {

inline constexpr std::size_t kInProcessSlots = 8;

struct EntryPoints {
  GetASPI32SupportInfoFn getSupportInfo = nullptr;
  SendASPI32CommandFn sendCommand = nullptr;
  HeldDevicesFn heldDevices = nullptr;
};

class InProcessLibrary {
 public:
  // Takes a free slot for the manager; throws std::runtime_error when all are taken.
  explicit InProcessLibrary(Manager& manager);
  ~InProcessLibrary();
  InProcessLibrary(const InProcessLibrary&) = delete;
  InProcessLibrary& operator=(const InProcessLibrary&) = delete;

  const EntryPoints& entryPoints() const { return entryPoints_; }

 private:
  std::size_t slot_;
  EntryPoints entryPoints_;
};

}  // namespace aspi::sim
