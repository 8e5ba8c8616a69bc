#include "aspi/sim/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

// Systems without these flags open files the ordinary way.
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
// Windows' C library opens files as text unless told otherwise: line ends would be rewritten
// on the way out and a 1Ah byte would end a read.
#ifndef O_BINARY
#define O_BINARY 0
#endif

#if defined(_WIN32)
#include <windows.h>
#endif

namespace aspi::sim {
namespace {

constexpr std::size_t kMaxRevisionFile = 64;
constexpr char kBricked[] = "bricked";

std::string Stem(std::uint8_t adapter, std::uint8_t target) {
  return "ha" + std::to_string(adapter) + "-t" + std::to_string(target);
}

// Reads a whole file of at most limit bytes; false when it is absent (error stays empty) or
// unreadable or too long (error says so).
bool ReadFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
              std::string& error) {
  // Not blocking: opening a FIFO for reading would otherwise wait for a writer forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_BINARY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) {
      error = path + ": " + std::strerror(errno);
    }
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error = path + ": not a regular file";
    return false;
  }
  bytes.assign(limit + 1, 0);
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(have);
  if (have > limit) {
    error = path + ": longer than " + std::to_string(limit) + " bytes";
    return false;
  }
  return true;
}

// Creates the temporary file; it must be new, so that nothing already there (a link to
// another file, a FIFO) is written through. One left by a run that stopped half-way is
// removed first.
int CreateTemporary(const std::string& temporary) {
  constexpr int kFlags = O_WRONLY | O_BINARY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temporary.c_str(), kFlags, 0644);
  if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) {
    fd = ::open(temporary.c_str(), kFlags, 0644);
  }
  return fd;
}

// Puts the temporary file in the place of the old one. Windows' rename does not replace a
// file that exists.
bool Replace(const std::string& temporary, const std::string& path) {
#if defined(_WIN32)
  return ::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return ::rename(temporary.c_str(), path.c_str()) == 0;
#endif
}

// Writes through a temporary file in the same directory and renames it over the old one, so
// that a run that stops half-way leaves the previous state whole.
bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size,
               std::string& error) {
  const std::string temporary = path + ".tmp";
  const int fd = CreateTemporary(temporary);
  if (fd < 0) {
    error = temporary + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      error = temporary + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 || !Replace(temporary, path)) {
    error = path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

StateStore::StateStore(std::string directory) : directory_(std::move(directory)) {}

std::string StateStore::DirectoryProblem() const {
  struct stat status {};
  if (::stat(directory_.c_str(), &status) != 0) {
    return directory_ + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(status.st_mode)) {
    return directory_ + ": not a directory";
  }
  if (::access(directory_.c_str(), W_OK | X_OK) != 0) {
    return directory_ + ": cannot be written (" + std::strerror(errno) + ")";
  }
  return {};
}

std::string StateStore::FlashPath(std::uint8_t adapter, std::uint8_t target) const {
  return directory_ + "/" + Stem(adapter, target) + ".flash";
}

std::string StateStore::RevisionPath(std::uint8_t adapter, std::uint8_t target) const {
  return directory_ + "/" + Stem(adapter, target) + ".revision";
}

bool StateStore::Load(std::uint8_t adapter, std::uint8_t target, Drive& drive,
                      std::string& error) const {
  DriveState& state = drive.state();
  std::vector<std::uint8_t> flash;
  const std::string flashPath = FlashPath(adapter, target);
  if (ReadFile(flashPath, state.flash.size(), flash, error)) {
    if (flash.size() != state.flash.size()) {
      error = flashPath + ": holds " + std::to_string(flash.size()) + " bytes, the flash " +
              std::to_string(state.flash.size());
      return false;
    }
    state.flash = std::move(flash);
  } else if (!error.empty()) {
    return false;
  }

  std::vector<std::uint8_t> text;
  const std::string revisionPath = RevisionPath(adapter, target);
  if (!ReadFile(revisionPath, kMaxRevisionFile, text, error)) {
    return error.empty();
  }
  const std::string content(text.begin(), text.end());
  const std::size_t newline = content.find('\n');
  const std::string revision = content.substr(0, newline);
  const std::string rest = newline == std::string::npos ? "" : content.substr(newline + 1);
  bool printable = revision.size() == 4;
  for (const char c : revision) {
    printable = printable && c >= 0x20 && c < 0x7F;
  }
  if (!printable || (rest != "" && rest != std::string(kBricked) + "\n")) {
    error = revisionPath + ": expected a 4-character revision and optionally a line 'bricked'";
    return false;
  }
  state.revision = revision;
  state.bricked = !rest.empty();
  return true;
}

bool StateStore::Save(std::uint8_t adapter, std::uint8_t target, const Drive& drive,
                      std::string& error) const {
  const DriveState& state = drive.state();
  if (!WriteFile(FlashPath(adapter, target), state.flash.data(), state.flash.size(), error)) {
    return false;
  }
  std::string text = state.revision + "\n";
  if (state.bricked) {
    text += std::string(kBricked) + "\n";
  }
  return WriteFile(RevisionPath(adapter, target),
                   reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error);
}

}  // namespace aspi::sim
