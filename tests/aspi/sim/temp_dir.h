// A fresh directory under the system's temporary directory, removed with its content.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the trailing XXXXXX in the buffer in place and creates the directory, so
    // the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "brisolt-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing; a failure to remove is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted so only one object removes the directory.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testing_support
