#include <sched.h>

#include "os/spin.h"

namespace os {

void GiveUpTimeSlice() {
  sched_yield();
}

}  // namespace os
