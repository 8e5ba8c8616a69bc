// A test double of the OS services: a library path maps to an in-process table of entry
// points, and every load and release is counted. It looks like Windows by default (backslash,
// "name.dll") so that the path rules can be tested as they run there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"

namespace os {

class FakeServices final : public Services {
 public:
  using EntryTable = std::map<std::string, EntryPoint, std::less<>>;

  FakeServices();

  // What the fake reports.
  Version version{5, 1};
  std::string systemDirectory = "C:\\WINDOWS\\SYSTEM32";
  std::string programDirectory = "C:\\Program Files\\Brisolt";
  char separator = '\\';
  bool windowsFileNames = true;

  // Makes a library loadable at exactly this path, with these exported entry points.
  void Register(const std::string& path, EntryTable entryPoints);

  std::size_t loads() const { return loads_; }
  std::size_t releases() const { return releases_; }
  // Releases of a handle that was not loaded (twice, or never handed out).
  std::size_t strayReleases() const { return strayReleases_; }
  // Every path a load was asked for, in order, whether it succeeded or not.
  const std::vector<std::string>& requestedPaths() const { return requested_; }
  // Every entry point name a bind was asked for, in order.
  const std::vector<std::string>& boundNames() const { return bound_; }
  // Every failure line reported, in order.
  const std::vector<std::string>& reported() const { return reported_; }
  bool IsLoaded(LibraryHandle library) const;
  std::size_t LoadedCount() const { return loaded_.size(); }

  Version OsVersion() const override { return version; }
  std::string SystemDirectory() const override { return systemDirectory; }
  std::string ProgramDirectory() const override { return programDirectory; }
  std::string JoinPath(std::string_view directory, std::string_view file) const override;
  std::string LibraryFileName(std::string_view stem) const override;
  LibraryHandle LoadLibrary(const std::string& path) override;
  EntryPoint BindEntryPoint(LibraryHandle library, const char* name) override;
  void ReleaseLibrary(LibraryHandle library) override;
  std::string LastError() const override { return lastError_; }
  void ReportFailure(std::string_view line) override { reported_.emplace_back(line); }

 private:
  std::map<std::string, EntryTable, std::less<>> libraries_;
  // Handle -> the path it was loaded from.
  std::map<LibraryHandle, std::string> loaded_;
  std::uintptr_t nextHandle_ = 0x1000;
  std::size_t loads_ = 0;
  std::size_t releases_ = 0;
  std::size_t strayReleases_ = 0;
  std::vector<std::string> requested_;
  std::vector<std::string> bound_;
  std::vector<std::string> reported_;
  std::string lastError_;
};

}  // namespace os
