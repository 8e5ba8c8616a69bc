#include <cstdint>
#include <cstring>

#include "transport/transport.h"

namespace transport {

void CopyBytes(const std::uint8_t* source, std::int32_t offset, std::uint32_t count,
               std::uint8_t* destination) {
  if (count != 0) {
    std::memcpy(destination, source + offset, count);
  }
  // The zero after the run ends a text copied this way.
  destination[count] = 0;
}

}  // namespace transport
