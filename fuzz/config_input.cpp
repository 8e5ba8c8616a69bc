/*
 * Feeds the fuzz input to the configuration parser as a file named fuzz.conf and checks both kinds
 * of result. A refusal must start with the file name and a colon, followed by a line number
 * between 1 and the text's line count. An accepted configuration is checked for adapter count,
 * drive addresses, flash sizes, identification lengths and fault settings. Only when none of those
 * checks failed and the total size is small enough is the bus built, and each configured drive
 * must then be found on it.
 */
#include "fuzz/config_input.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "aspi/sim/config.h"

namespace fuzz {
namespace {

constexpr std::string_view kFileName = "fuzz.conf";
// Buses larger than this are parsed but not built: a valid file may ask for 256 drives of
// 16 MiB each, which is the simulator's limit and not a fault.
constexpr std::uint64_t kBuildLimitBytes = 64u << 20;

void CheckRefusal(const aspi::sim::ConfigResult& result, std::string_view text,
                  std::vector<std::string>& problems) {
  const std::string prefix = std::string(kFileName) + ":";
  // rfind from position 0 matches only at the start of the message.
  if (result.error.rfind(prefix, 0) != 0) {
    problems.push_back("a refusal that does not name the file: " + result.error);
    return;
  }
  // Newlines plus one, so empty text has one line and a trailing newline adds an empty last line.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  const std::size_t colon = result.error.find(':', prefix.size());
  // For "fuzz.conf:12: ..." this takes "12"; with no further colon, substr takes the rest of the
  // message.
  const std::string number = result.error.substr(prefix.size(), colon - prefix.size());
  const bool digits = !number.empty() && std::all_of(number.begin(), number.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || number.size() > 9 || std::stoul(number) == 0 || std::stoul(number) > lines)
    problems.push_back("a refusal that names no line of the file: " + result.error);
}

void CheckAccepted(const aspi::sim::BusConfig& config, std::vector<std::string>& problems) {
  using namespace aspi::sim;
  if (config.adapterTargets.size() > kMaxAdapters)
    problems.push_back("more adapters than the bus can have");
  std::set<std::pair<std::uint8_t, std::uint8_t>> taken;
  std::uint64_t bytes = 0;
  for (const PlacedDrive& placed : config.drives) {
    if (placed.adapter >= config.adapterTargets.size() || placed.target >= kTargetSlots)
      problems.push_back("a drive outside the bus");
    // insert reports false when the adapter and target pair was already taken.
    if (!taken.insert({placed.adapter, placed.target}).second)
      problems.push_back("two drives at one address");
    const DriveConfig& d = placed.drive;
    if (d.flashSize == 0 || d.flashSize > kMaxFlashSize)
      problems.push_back("a flash size outside 1 byte to 16 MiB");
    if (d.identity.vendor.size() > 8 || d.identity.product.size() > 16 ||
        d.identity.revision.size() != 4) {
      problems.push_back("an identification that does not fit INQUIRY");
    }
    bytes += 3ull * d.flashSize;
  }
  for (const Fault& f : config.faults) {
    if (f.action == FaultAction::Status && f.status == aspi::SS_PENDING)
      problems.push_back("a fault that ends a request with a pending status");
    if (f.action == FaultAction::CheckCondition && f.sense.key > 0x0F)
      problems.push_back("a sense key above 0Fh");
  }
  // A build is attempted only on a configuration that passed every check, so BuildBus never sees
  // one already found unsound.
  if (!problems.empty() || bytes > kBuildLimitBytes)
    return;
  const Bus bus = BuildBus(config);
  for (const PlacedDrive& placed : config.drives) {
    if (bus.DeviceAt(placed.adapter, placed.target) == nullptr)
      problems.push_back("a configured drive is missing from the bus");
  }
}

}  // namespace

std::vector<std::string> RunConfigParser(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const aspi::sim::ConfigResult result = aspi::sim::ParseConfig(text, kFileName);
  std::vector<std::string> problems;
  // result.ok decides which side is checked; an accepted configuration is never held to the
  // refusal rules, or the reverse.
  if (result.ok)
    CheckAccepted(result.config, problems);
  else
    CheckRefusal(result, text, problems);
  return problems;
}

}  // namespace fuzz
