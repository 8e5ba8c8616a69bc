// Inside the guest of scripts/kernel-drive-test, on the one drive brisolt-drive serves: how
// fast INQUIRY and a 32 KB buffer write go through the SG_IO manager (libwnaspi32.so beside
// this program, loaded through the program's own loader) against a plain SG_IO loop on the
// same node. Printed as rates and ratios, not checked.
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aspi/sg/sysfs.h"
#include "commands/commands.h"
#include "os/os.h"
#include "tests/support/real_clock_pump.h"
#include "transport/transport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRun = std::chrono::seconds(1);
constexpr std::uint32_t kChunk = 0x8000;

// Commands per second of `once` for about a second; stops early when it fails.
double Rate(const std::function<bool()>& once) {
  long count = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < kRun && once()) {
    ++count;
  }
  return count / std::chrono::duration<double>(Clock::now() - start).count();
}

bool RawCommand(int fd, std::array<std::uint8_t, 12> cdb, int direction, std::uint8_t* data,
                unsigned length) {
  std::array<std::uint8_t, 32> sense{};
  sg_io_hdr_t header{};
  header.interface_id = 'S';
  header.dxfer_direction = direction;
  header.cmd_len = static_cast<unsigned char>(cdb.size());
  header.cmdp = cdb.data();
  header.dxfer_len = length;
  header.dxferp = data;
  header.mx_sb_len = static_cast<unsigned char>(sense.size());
  header.sbp = sense.data();
  header.timeout = 60'000;
  return ::ioctl(fd, SG_IO, &header) == 0 && header.status == 0 && header.host_status == 0 &&
         header.driver_status == 0;
}

void Report(const char* what, double manager, double raw) {
  std::printf("benchmark: %s through the manager %.0f/s, raw SG_IO %.0f/s, ratio %.2f\n", what,
              manager, raw, raw > 0 ? manager / raw : 0.0);
}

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
  std::string node;
  for (const aspi::sg::GenericNode& n : aspi::sg::EnumerateGenericNodes("/sys")) {
    if (n.type == aspi::DTYPE_CDROM) {
      node = "/dev/sg" + std::to_string(n.number);
      break;
    }
  }
  const double inquiry = Rate([&] { return commands::Inquiry(*t, 36); });
  const double write = Rate([&] { return commands::WriteBufferChunk(*t, 0, kChunk); });
  transport::ReleaseAspi(*t);

  const int fd = node.empty() ? -1 : ::open(node.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    std::printf("benchmark: no generic node to compare with\n");
    return 1;
  }
  std::vector<std::uint8_t> data(kChunk);
  const double rawInquiry = Rate([&] {
    return RawCommand(fd, {0x12, 0, 0, 0, 36}, SG_DXFER_FROM_DEV, data.data(), 36);
  });
  const double rawWrite = Rate([&] {
    return RawCommand(fd, {0xF3, 0x0F, 0x82, 0, 0, 0, 0, 0, 0x80, 0x00}, SG_DXFER_TO_DEV,
                      data.data(), kChunk);
  });
  ::close(fd);
  Report("INQUIRY", inquiry, rawInquiry);
  Report("32 KB buffer write", write, rawWrite);
  return 0;
}
