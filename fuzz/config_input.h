// The simulator's configuration parser on any text: it must refuse what it does not accept
// with a line it names, and what it accepts must be a bus the simulator can build.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

// One line for each thing that must hold and did not; empty when the parse was sound.
std::vector<std::string> RunConfigParser(std::span<const std::uint8_t> input);

}  // namespace fuzz
