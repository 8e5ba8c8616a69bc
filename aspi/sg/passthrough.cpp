// The kernel's side: /dev/sgN nodes and the generic driver's asynchronous interface (a
// header written to submit a command, poll to wait, a header read to collect its result), or
// its synchronous SG_IO call for commands that may be sent twice.
#include "aspi/sg/passthrough.h"

#include <fcntl.h>
#include <poll.h>
#include <scsi/sg.h>
#include <sys/file.h>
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
      // The driver copies the caller's buffer (zeroed by the manager) into its own before the
      // command: the bytes a device does not send stay zero even where its driver reports no
      // residual. With FROM_DEV they would be what an earlier command left in the driver's
      // reused buffer, copied back as this one's answer.
      return SG_DXFER_TO_FROM_DEV;
    case Direction::Out:
      return SG_DXFER_TO_DEV;
    case Direction::None:
      break;
  }
  return SG_DXFER_NONE;
}

sg_io_hdr_t HeaderFor(const CommandIo& io) {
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
  return header;
}

void TakeResult(const sg_io_hdr_t& header, IoOutcome& outcome) {
  outcome.scsiStatus = header.status;
  outcome.hostStatus = header.host_status;
  outcome.driverStatus = header.driver_status;
  outcome.senseWritten = std::min(header.sb_len_wr, header.mx_sb_len);
  outcome.resid = header.resid;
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
    // Opened without blocking (a node held exclusively fails at once); used blocking, so
    // that reading a result waits for it in the same call.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
      const int error = errno;
      ::close(fd);
      return {-1, error};
    }
    return {fd, 0};
  }

  Identity Identify(int fd) override {
    sg_scsi_id id{};
    if (::ioctl(fd, SG_GET_SCSI_ID, &id) < 0) {
      return {.error = errno, .address = {}, .type = 0};
    }
    // Negative numbers name no device that sysfs could have listed.
    if (id.host_no < 0 || id.channel < 0 || id.scsi_id < 0 || id.lun < 0 || id.scsi_type < 0 ||
        id.scsi_type > 0xFF) {
      return {.error = ENXIO, .address = {}, .type = 0};
    }
    return {
        .address = {static_cast<std::uint32_t>(id.host_no), static_cast<std::uint32_t>(id.channel),
                    static_cast<std::uint32_t>(id.scsi_id), static_cast<std::uint32_t>(id.lun)},
        .type = static_cast<std::uint8_t>(id.scsi_type)};
  }

  int Lock(int fd) override { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

  int Submit(int fd, const CommandIo& io) override {
    const sg_io_hdr_t header = HeaderFor(io);
    const ssize_t written = ::write(fd, &header, sizeof header);
    if (written < 0) {
      return errno;
    }
    return written == static_cast<ssize_t>(sizeof header) ? 0 : EIO;
  }

  int Wait(int fd) override {
    // A result sets POLLIN; a node that goes away sets POLLHUP, which the read then reports.
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    return ::poll(&ready, 1, -1) < 0 ? errno : 0;
  }

  int Collect(int fd, IoOutcome& outcome) override {
    // The kernel fills the whole header, with the data and sense pointers of the submission.
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    const ssize_t got = ::read(fd, &header, sizeof header);
    if (got < 0) {
      return errno;
    }
    if (got != static_cast<ssize_t>(sizeof header)) {
      return EIO;
    }
    TakeResult(header, outcome);
    return 0;
  }

  int Exchange(int fd, const CommandIo& io, IoOutcome& outcome) override {
    sg_io_hdr_t header = HeaderFor(io);
    if (::ioctl(fd, SG_IO, &header) < 0) {
      return errno;
    }
    TakeResult(header, outcome);
    return 0;
  }

  void Close(int fd) override { ::close(fd); }
};

}  // namespace

Passthrough& LinuxPassthrough() {
  static LinuxSg passthrough;
  return passthrough;
}

}  // namespace aspi::sg
