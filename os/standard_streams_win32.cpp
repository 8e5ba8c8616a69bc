#include "os/standard_streams.h"

namespace os {

// Windows has no signal for a write to a pipe nobody reads (the write fails), and a handle
// the program was started without is no number that a later open could take.
void PrepareStandardStreams() {}

}  // namespace os
