// The whole program on the headless widget set, start-up and a click on Update, against drives
// that answer from the fuzz input (playback_manager.h). The input begins with two bytes: the
// image (one of kImageChoices, by its value modulo their number) and the number of devices
// (modulo 9). A Yes/No box takes the next input byte: odd answers No, anything else Yes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

struct ImageChoice {
  char letter;  // the tag is "<letter>U07"
  bool isSigned;
};

inline constexpr ImageChoice kImageChoices[] = {
    {'D', true}, {'L', false}, {'M', true}, {'C', true},
    {'G', true}, {'H', true},  {'E', true}, {'S', true},
};

// The virtual time within which every run must have ended.
inline constexpr std::uint64_t kRunBoundMs = 60ull * 60 * 1000;

struct DriveResponseRun {
  // One line for each thing that must hold and did not; empty when the run was sound.
  std::vector<std::string> problems;
  bool completed = false;  // the success message was shown
};

DriveResponseRun RunDriveResponses(std::span<const std::uint8_t> input);

}  // namespace fuzz
