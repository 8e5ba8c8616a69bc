/*
 * Thin configfs helpers: each returns true on success and otherwise fills `error` with the path
 * and a reason. A chain of them joined by && stops at the first failure with its cause.
 */
#include "tools/drive/attribute.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace drive_server {

bool MakeDirectory(const std::string& path, std::string& error) {
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
    return true;
  }
  error = path + ": " + std::strerror(errno);
  return false;
}

bool WriteAttribute(const std::string& path, const std::string& text, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fputs(text.c_str(), file) >= 0;
  // stdio buffers the text, so the kernel's refusal of a value can surface at fclose rather than
  // at fputs.
  if (std::fclose(file) != 0 || !written) {
    error = path + ": the kernel refused \"" + text + "\"";
    return false;
  }
  return true;
}

}  // namespace drive_server
