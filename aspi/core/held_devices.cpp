/*
 * Collects tab-separated device lines in one string and copies it out for the optional
 * held-devices entry point.
 */
#include "aspi/core/held_devices.h"

#include <algorithm>
#include <cstring>

namespace aspi::core {
namespace {

void AppendField(std::string& out, std::string_view field) {
  for (const char c : field)
    out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
}

}  // namespace

void HeldDevices::Add(std::string_view where, std::string_view identification) {
  AppendField(text_, where);
  text_ += '\t';
  AppendField(text_, identification);
  text_ += '\n';
}

// A short buffer gets only the first size bytes and no terminating zero; the returned full length
// tells the caller the text was cut.
std::uint32_t HeldDevices::Copy(char* text, std::uint32_t size) const {
  if (text != nullptr && size > 0)
    std::memcpy(text, text_.data(), std::min<std::size_t>(size, text_.size()));
  return static_cast<std::uint32_t>(text_.size());
}

}  // namespace aspi::core
