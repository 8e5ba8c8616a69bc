// The fuzz input, read front to back. Past its end every read says so: the reader never
// reads outside the input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace fuzz {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Exhausted() const { return at_ >= bytes_.size(); }
  std::optional<std::uint8_t> Next() {
    if (Exhausted())
      return std::nullopt;
    return bytes_[at_++];
  }
  std::uint8_t NextOr(std::uint8_t otherwise) { return Next().value_or(otherwise); }
  // Copies as many bytes as the input still holds, at most into.size(); returns how many.
  std::size_t Copy(std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), bytes_.size() - std::min(at_, bytes_.size()));
    if (n != 0)
      std::memcpy(into.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace fuzz
