// The devices a manager found held by another program and did not offer, kept for the
// optional entry point that tells the program of them (aspi/abi.h, kHeldDevicesName): a drive
// that another program has is still a drive its user wants to hear about.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace aspi::core {

class HeldDevices {
 public:
  // One device; a tab or line end inside either text would split the line, so each becomes a
  // blank.
  void Add(std::string_view where, std::string_view identification);
  // The whole text into `text`, at most `size` bytes of it; returns the whole text's length.
  std::uint32_t Copy(char* text, std::uint32_t size) const;
  bool Empty() const { return text_.empty(); }

 private:
  std::string text_;
};

}  // namespace aspi::core
