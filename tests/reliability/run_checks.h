// One run of a whole update on the headless widget set and the simulated bus, with at most one
// injected fault, and what must hold after it whatever failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aspi/sim/config.h"
#include "aspi/sim/fault.h"
#include "aspi/sim/trace.h"
#include "update/messages.h"

namespace reliability {

// The click on Update, as the scenario tests make it.
inline constexpr std::uint64_t kClickMs = 1'000;
// No run may take longer on the widget clock: a lost request costs ten minutes, the waits of
// three passes and the watchdog well under five more.
inline constexpr std::uint64_t kRunBoundMs = 15 * 60 * 1'000;

// The check of its own that a matching drive fails, so that it must not be sent the image.
enum class Unfit : std::uint8_t { kFlashSize, kGate, kRegion };

struct UnfitDrive {
  std::uint8_t adapter;
  std::uint8_t target;
  Unfit fails;
};

// A clean update: the image's model letter (tag "<letter>U07"), the drives on the bus, and
// those of them that fail one of their own checks.
struct CleanRun {
  const char* name;
  char letter;
  bool signedImage;
  std::vector<aspi::sim::PlacedDrive> drives;
  std::vector<UnfitDrive> unfit = {};
};

struct RunRecord {
  // Empty when everything held; otherwise one line per thing that did not.
  std::vector<std::string> problems;
  bool completed = false;  // the success message was shown
  std::vector<update::Message> messages;
  std::uint64_t endedAtMs = 0;  // on the widget clock
  std::vector<aspi::sim::TraceEntry> trace;
  // The revision each drive reports at the end, by the drive's place in CleanRun::drives.
  std::vector<std::string> revisions;
};

// Runs the scenario from start to exit: every box answered (Yes to questions), Update clicked
// at kClickMs, the headless call record off.
RunRecord RunScenario(const CleanRun& run, const std::optional<aspi::sim::Fault>& fault);

}  // namespace reliability
