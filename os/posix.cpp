// The POSIX services: dlopen for libraries, /proc/self/exe for the program's own directory.
// A POSIX system has no Windows version, so it reports major 0 and the manager library is
// looked for beside the program.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "os/os.h"
#include "os/posix.h"
#include "os/report.h"

namespace os {
namespace {

constexpr char kSeparator = '/';

constexpr const char* kSelfLink = "/proc/self/exe";

std::string ExecutablePath(const std::string& selfLink) {
  std::array<char, 4096> path{};
  const ssize_t length = ::readlink(selfLink.c_str(), path.data(), path.size() - 1);
  if (length <= 0) {
    return {};
  }
  return std::string(path.data(), static_cast<std::size_t>(length));
}

class PosixServices final : public Services {
 public:
  explicit PosixServices(std::string selfLink) : selfLink_(std::move(selfLink)) {}

  Version OsVersion() const override { return {}; }

  std::string SystemDirectory() const override { return "/usr/lib"; }

  std::string ProgramDirectory() const override {
    const std::string exe = ExecutablePath(selfLink_);
    const std::size_t slash = exe.rfind(kSeparator);
    // Unknown: no directory at all, never the current one, which whoever starts the program
    // can point anywhere; LoadLibrary then refuses the relative path it leads to.
    if (slash == std::string::npos) {
      return {};
    }
    return slash == 0 ? std::string(1, kSeparator) : exe.substr(0, slash);
  }

  std::string JoinPath(std::string_view directory, std::string_view file) const override {
    if (directory.empty())
      return std::string(file);
    std::string path(directory);
    if (path.back() != kSeparator) {
      path += kSeparator;
    }
    path += file;
    return path;
  }

  std::string LibraryFileName(std::string_view stem) const override {
    return "lib" + std::string(stem) + ".so";
  }

  // Only a full path: a bare or relative name would let dlopen search LD_LIBRARY_PATH or the
  // current directory.
  LibraryHandle LoadLibrary(const std::string& path) override {
    if (path.empty() || path.front() != kSeparator) {
      lastError_ = "not a full path: \"" + path + "\"";
      return nullptr;
    }
    LibraryHandle library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      TakeError();
    }
    return library;
  }

  EntryPoint BindEntryPoint(LibraryHandle library, const char* name) override {
    if (library == nullptr) {
      return nullptr;
    }
    // POSIX guarantees that an object pointer from dlsym converts to a function pointer.
    ::dlerror();  // a null symbol is told from a failed lookup by the error it leaves
    const auto entry = reinterpret_cast<EntryPoint>(::dlsym(library, name));
    if (entry == nullptr) {
      TakeError();
    }
    return entry;
  }

  void ReleaseLibrary(LibraryHandle library) override {
    if (library != nullptr) {
      ::dlclose(library);
    }
  }

  std::string LastError() const override { return lastError_; }

  void ReportFailure(std::string_view line) override { os::ReportFailure(line); }

 private:
  // dlerror's text lasts only until the next call into the loader.
  void TakeError() {
    const char* text = ::dlerror();
    lastError_ = text != nullptr ? text : "no reason given";
  }

  std::string selfLink_;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<Services> PosixServicesFindingProgramThrough(std::string selfLink) {
  return std::make_unique<PosixServices>(std::move(selfLink));
}

Services& NativeServices() {
  static PosixServices services(kSelfLink);
  return services;
}

}  // namespace os
