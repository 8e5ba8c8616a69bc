/*
 * Runs one FunctionFS function over its mounted files. Open mounts the instance, writes the
 * descriptors and strings to ep0, and only then opens ep1 and ep2. RunControl reads ep0 events on
 * one thread while the command loop uses the bulk endpoints on another. The two threads share the
 * reset count and the stopping flag, which change under the mutex and are announced on the
 * condition variable. A reset also signals the data thread given to SetDataThread.
 */
#include "tools/drive/ffs_function.h"

#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tools/drive/ffs_descriptors.h"

namespace drive_server {
namespace {

// The class requests of the bulk-only transport, addressed to the interface.
constexpr std::uint8_t kGetMaxLun = 0xFE;
constexpr std::uint8_t kBulkOnlyReset = 0xFF;
constexpr std::uint8_t kClassToInterfaceIn = USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
constexpr std::uint8_t kClassToInterfaceOut = USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
// The packet size assumed when the endpoint cannot report its own.
constexpr std::uint32_t kHighSpeedPacket = 512;

bool WriteWhole(int fd, const std::vector<std::uint8_t>& bytes) {
  return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string Failed(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

FfsFunction::~FfsFunction() {
  for (int fd : {in_, out_, ep0_}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  if (!mounted_.empty()) {
    ::umount2(mounted_.c_str(), 0);
  }
}

bool FfsFunction::Open(const std::string& instance, const std::string& directory,
                       std::string& error) {
  if (::mount(instance.c_str(), directory.c_str(), "functionfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
              nullptr) != 0) {
    error = Failed("functionfs " + instance + " on " + directory);
    return false;
  }
  // Recorded as soon as the mount succeeds, so the destructor unmounts it even when a later step
  // of Open fails.
  mounted_ = directory;
  ep0_ = ::open((directory + "/ep0").c_str(), O_RDWR | O_CLOEXEC);
  if (ep0_ < 0) {
    error = Failed(directory + "/ep0");
    return false;
  }
  // ep1 and ep2 can be opened only once ep0 has taken the descriptors and strings, which is why
  // they are opened after this.
  if (!WriteWhole(ep0_, FunctionDescriptors()) ||
      !WriteWhole(ep0_, FunctionStrings("VYK optical drive"))) {
    error = Failed(directory + "/ep0: the descriptors and strings were refused");
    return false;
  }
  in_ = ::open((directory + "/ep1").c_str(), O_RDWR | O_CLOEXEC);
  out_ = ::open((directory + "/ep2").c_str(), O_RDWR | O_CLOEXEC);
  if (in_ < 0 || out_ < 0) {
    error = Failed(directory + ": the bulk endpoints");
    return false;
  }
  return true;
}

void FfsFunction::SetDataThread(pthread_t thread) {
  dataThread_ = thread;
  // Stored after dataThread_, so Reset sees the thread once it sees the flag.
  haveDataThread_.store(true);
}

void FfsFunction::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a waiter between its predicate check and its wait cannot miss it.
    stopping_.store(true);
  }
  changed_.notify_all();
}

void FfsFunction::Reset() {
  {
    std::lock_guard lock(mutex_);
    resets_.fetch_add(1);
  }
  changed_.notify_all();
  // A transfer queued before the reset would otherwise go to the host after it.
  if (haveDataThread_.load()) {
    ::pthread_kill(dataThread_, SIGUSR1);
  }
}

void FfsFunction::AwaitReset(std::uint64_t seen) {
  std::unique_lock lock(mutex_);
  // Returns at once if the count has already moved, as with seen at 3 and resets_ at 4.
  changed_.wait(lock, [&] { return resets_.load() != seen || stopping_.load(); });
}

void FfsFunction::RunControl() {
  std::array<usb_functionfs_event, 4> events{};
  while (!stopping_.load()) {
    // A failed read sleeps 10 ms unless a signal interrupted it, then checks stopping_ again.
    const ssize_t got = ::read(ep0_, events.data(), sizeof events);
    if (got < 0) {
      if (errno != EINTR) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      continue;
    }
    // A partial event at the end of a read is dropped by the division.
    const std::size_t count = static_cast<std::size_t>(got) / sizeof(usb_functionfs_event);
    for (std::size_t i = 0; i < count && i < events.size(); ++i) {
      switch (events[i].type) {
        case FUNCTIONFS_DISABLE:
        case FUNCTIONFS_UNBIND:
          Reset();
          break;
        case FUNCTIONFS_SETUP:
          AnswerSetup(events[i].u.setup);
          break;
        default:
          break;  // enable, bind, suspend, resume: the command loop goes on as it was
      }
    }
  }
}

void FfsFunction::AnswerSetup(const usb_ctrlrequest& setup) {
  const std::uint16_t value = le16toh(setup.wValue);
  const std::uint16_t length = le16toh(setup.wLength);
  std::uint8_t byte = 0;
  // Get Max LUN: a device-to-host class request to the interface, with wValue 0 and room for at
  // least one byte.
  if (setup.bRequestType == kClassToInterfaceIn && setup.bRequest == kGetMaxLun && value == 0 &&
      length >= 1) {
    // One logical unit per drive: the highest LUN is 0.
    (void)!::write(ep0_, &byte, 1);
  } else if (setup.bRequestType == kClassToInterfaceOut && setup.bRequest == kBulkOnlyReset &&
             value == 0 && length == 0) {
    // A bulk-only reset counts as a reset of the function before its status stage completes.
    Reset();
    (void)!::read(ep0_, &byte, 0);  // the status stage
  } else if ((setup.bRequestType & USB_DIR_IN) != 0) {
    (void)!::read(ep0_, &byte, 0);  // a transfer against the request's direction stalls it
  } else {
    (void)!::write(ep0_, &byte, 0);
  }
}

std::optional<std::size_t> FfsFunction::Receive(std::span<std::uint8_t> into) {
  const ssize_t got = ::read(out_, into.data(), into.size());
  if (got < 0) {
    // EINTR is the reset's signal or the end of the run, so no sleep follows it; the caller sees
    // null and goes by Resets() and Stopping().
    if (errno != EINTR && !stopping_.load()) {
      // The endpoint is gone for now (unbound): no spinning while it comes back.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }
  return static_cast<std::size_t>(got);
}

bool FfsFunction::Send(std::span<const std::uint8_t> bytes) {
  // An empty span writes zero bytes, the zero-length packet that SendData relies on.
  return ::write(in_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::uint32_t FfsFunction::PacketSize() const {
  usb_endpoint_descriptor descriptor{};
  if (::ioctl(in_, FUNCTIONFS_ENDPOINT_DESC, &descriptor) != 0) {
    return kHighSpeedPacket;
  }
  // The bits above the low 11 carry extra high-speed transactions; a zero size falls back to 512.
  const std::uint32_t packet = le16toh(descriptor.wMaxPacketSize) & 0x7FFu;
  return packet != 0 ? packet : kHighSpeedPacket;
}

void FfsFunction::Halt() {
  std::uint8_t byte = 0;
  // A transfer against an endpoint's direction halts it.
  (void)!::read(in_, &byte, 1);
  (void)!::write(out_, &byte, 1);
}

}  // namespace drive_server
