// The platform's own services with the program's directory set by the test: the program
// then loads the manager library that the test put there, through the real loader. It counts
// the loads and releases it passes on.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/os.h"

namespace test_support {

class NativeServicesIn : public os::Services {
 public:
  explicit NativeServicesIn(std::string programDirectory)
      : directory_(std::move(programDirectory)) {}

  os::Version OsVersion() const override { return native_.OsVersion(); }
  std::string SystemDirectory() const override { return native_.SystemDirectory(); }
  std::string ProgramDirectory() const override { return directory_; }
  std::string JoinPath(std::string_view directory, std::string_view file) const override {
    return native_.JoinPath(directory, file);
  }
  std::string LibraryFileName(std::string_view stem) const override {
    return native_.LibraryFileName(stem);
  }
  os::LibraryHandle LoadLibrary(const std::string& path) override {
    ++loads;
    return native_.LoadLibrary(path);
  }
  os::EntryPoint BindEntryPoint(os::LibraryHandle library, const char* name) override {
    return native_.BindEntryPoint(library, name);
  }
  void ReleaseLibrary(os::LibraryHandle library) override {
    ++releases;
    native_.ReleaseLibrary(library);
  }
  std::string LastError() const override { return native_.LastError(); }
  // Kept here rather than sent to the machine's log.
  void ReportFailure(std::string_view line) override { reported.emplace_back(line); }

  int loads = 0;
  int releases = 0;
  std::vector<std::string> reported;

 private:
  os::Services& native_ = os::NativeServices();
  std::string directory_;
};

}  // namespace test_support
