// Inside the guest of scripts/kernel-drive-test, on the one drive brisolt-usb-drive serves: how
// fast INQUIRY and a 32 KiB buffer write go through the SG_IO manager (libwnaspi32.so beside
// this program, loaded through the program's own loader) against a plain SG_IO loop on the
// same node, in paired rounds. Printed as rates and ratios, not checked.
#include <array>
#include <cstdio>
#include <memory>

#include "os/os.h"
#include "tests/aspi/sg/drive_benchmark.h"
#include "tests/support/real_clock_pump.h"
#include "transport/transport.h"

namespace {

// Both as the program sends them: twelve-byte blocks, the buffer write being the vendor
// command's first chunk of an upload. Through emulated USB a command takes milliseconds, so a
// round of these counts lasts a few tenths of a second, long enough to time; the median over
// the rounds is the figure, and more commands per round only made the guest's run longer.
constexpr std::array<drive_benchmark::Command, 2> kCommands = {{
    {"INQUIRY", {0x12, 0, 0, 0, 36}, 12, false, 36, 50},
    {"F3h buffer write 32 KiB",
     {0xF3, 0x0F, 0x82, 0, 0, 0, 0, 0, 0x80, 0x00},
     12,
     true,
     32 * 1024,
     20},
}};

}  // namespace

int main() {
  test_support::RealClockPump pump;
  auto t = std::make_unique<transport::Transport>();
  t->os = &os::NativeServices();
  t->pump = &pump;
  if (!transport::LoadAspi(*t) || t->DeviceCount == 0) {
    std::printf("benchmark: the manager found no drive\n");
    return 1;
  }
  drive_benchmark::Run(*t, kCommands);
  transport::ReleaseAspi(*t);
  return 0;
}
