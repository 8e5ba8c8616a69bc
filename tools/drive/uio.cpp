/*
 * Finds a TCM-User UIO device through sysfs and maps its memory. Open scans class/uio for an entry
 * whose name starts with "tcm-user/" and ends in the given ending, reads map0's size, opens
 * /dev/<node> and maps that many bytes shared. The destructor undoes whichever of the mapping and
 * descriptor exist. Acknowledge and Kick read and write a four-byte count on the same descriptor,
 * so they need a successful Open first.
 */
#include "tools/drive/uio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace drive_server {
namespace {

// A missing or unreadable file yields an empty string, so "." and ".." (which have no name file)
// fail the prefix test.
std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

}  // namespace

// Open can fail after opening the descriptor but before mapping; the descriptor is still closed
// here.
UioDevice::~UioDevice() {
  if (base_ != nullptr) {
    ::munmap(base_, size_);
  }
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool UioDevice::Open(const std::string& sysfsRoot, const std::string& ending, std::string& error) {
  const std::string classDir = sysfsRoot + "/class/uio";
  DIR* dir = ::opendir(classDir.c_str());
  if (dir == nullptr) {
    error = classDir + " cannot be read (is the uio module loaded?)";
    return false;
  }
  std::string node;
  // The first match in readdir order wins, and that order is unspecified.
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    const std::string name = FirstLine(classDir + "/" + entry + "/name");
    if (entry.rfind("uio", 0) == 0 && name.rfind("tcm-user/", 0) == 0 &&
        name.size() >= ending.size() && name.ends_with(ending)) {
      node = entry;
      break;
    }
  }
  ::closedir(dir);
  if (node.empty()) {
    error = "no UIO device is named .../" + ending;
    return false;
  }
  const std::string sizeText = FirstLine(classDir + "/" + node + "/maps/map0/size");
  char* end = nullptr;
  // Base 0 accepts a "0x"-prefixed hex size as well as decimal; any text left after the number is
  // rejected below.
  const unsigned long long size = std::strtoull(sizeText.c_str(), &end, 0);
  if (sizeText.empty() || *end != '\0' || size == 0) {
    error = node + " reports no usable map size";
    return false;
  }
  fd_ = ::open(("/dev/" + node).c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    error = "/dev/" + node + " cannot be opened";
    return false;
  }
  // Offset 0 selects the device's first map under the UIO convention.
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (base == MAP_FAILED) {
    error = "/dev/" + node + " cannot be mapped";
    return false;
  }
  base_ = static_cast<std::uint8_t*>(base);
  size_ = static_cast<std::size_t>(size);
  return true;
}

bool UioDevice::Acknowledge() const {
  std::uint32_t count = 0;
  // The read blocks until the kernel raises the interrupt.
  return ::read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

bool UioDevice::Kick() const {
  const std::uint32_t one = 1;
  return ::write(fd_, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

}  // namespace drive_server
