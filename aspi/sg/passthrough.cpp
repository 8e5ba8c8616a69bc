// The kernel's side: /dev/sgN nodes and the SG_IO ioctl.
#include "aspi/sg/passthrough.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace aspi::sg {
namespace {

int DirectionOf(const CommandIo& io) {
  if (io.data.empty()) {
    return SG_DXFER_NONE;
  }
  switch (io.direction) {
    case Direction::In:
      return SG_DXFER_FROM_DEV;
    case Direction::Out:
      return SG_DXFER_TO_DEV;
    case Direction::None:
      break;
  }
  return SG_DXFER_NONE;
}

class LinuxSg final : public Passthrough {
 public:
  OpenResult Open(const std::string& path) override {
    // Vendor commands and buffer writes pass only through a generic node opened read-write.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      return {-1, errno};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
      ::close(fd);
      return {-1, kNotADeviceNode};
    }
    return {fd, 0};
  }

  IoOutcome Execute(int fd, const CommandIo& io) override {
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.dxfer_direction = DirectionOf(io);
    header.cmd_len = static_cast<unsigned char>(io.cdb.size());
    // The kernel only reads the command block.
    header.cmdp = const_cast<unsigned char*>(io.cdb.data());
    if (header.dxfer_direction != SG_DXFER_NONE) {
      header.dxfer_len = static_cast<unsigned int>(io.data.size());
      header.dxferp = io.data.data();
    }
    header.mx_sb_len = static_cast<unsigned char>(std::min<std::size_t>(io.sense.size(), 0xFF));
    header.sbp = io.sense.data();
    header.timeout = io.timeoutMs;

    IoOutcome outcome;
    if (::ioctl(fd, SG_IO, &header) < 0) {
      outcome.error = errno;
      return outcome;
    }
    outcome.scsiStatus = header.status;
    outcome.hostStatus = header.host_status;
    outcome.driverStatus = header.driver_status;
    outcome.senseWritten = std::min(header.sb_len_wr, header.mx_sb_len);
    return outcome;
  }

  void Close(int fd) override { ::close(fd); }
};

}  // namespace

Passthrough& LinuxPassthrough() {
  static LinuxSg passthrough;
  return passthrough;
}

}  // namespace aspi::sg
