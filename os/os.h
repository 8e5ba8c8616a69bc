// Operating-system services that the program needs: which system it runs on, two
// directories, loading a dynamic library by path, and naming a failure. One implementation
// per platform, each file ending in its registration function; tests use os/fake.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// Major and minor version in the numbering of the 32-bit Windows families. Other systems
// report major 0.
struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

// An opaque handle of a loaded library; null means none.
using LibraryHandle = void*;
// An entry point bound by name; the caller casts it to the entry point's type.
using EntryPoint = void (*)();

class Services {
 public:
  virtual ~Services() = default;

  virtual Version OsVersion() const = 0;
  virtual std::string SystemDirectory() const = 0;
  // Directory of the running program's own executable, without a trailing separator.
  virtual std::string ProgramDirectory() const = 0;
  // Joins a directory and a file name with the platform's separator.
  virtual std::string JoinPath(std::string_view directory, std::string_view file) const = 0;
  // The platform's file name for a library stem: "wnaspi32" -> "wnaspi32.dll" on Windows,
  // "libwnaspi32.so" elsewhere.
  virtual std::string LibraryFileName(std::string_view stem) const = 0;

  // Loads a library by path; null when it cannot be loaded.
  virtual LibraryHandle LoadLibrary(const std::string& path) = 0;
  // Binds an exported entry point by name; null when the library does not export it.
  virtual EntryPoint BindEntryPoint(LibraryHandle library, const char* name) = 0;
  virtual void ReleaseLibrary(LibraryHandle library) = 0;
  // Why the latest load or bind that failed did so, in the system's words.
  virtual std::string LastError() const = 0;

  // Names a failure that the window's texts leave unexplained, in one line (os/report.h).
  virtual void ReportFailure(std::string_view line) = 0;
};

// The services of the platform the program was built for.
Services& NativeServices();

}  // namespace os
