/*
 * Simulates library loading in memory. Registered paths map to entry tables, each load gets a
 * fresh made-up handle tied to its path, binds look names up in that path's table, and releases
 * forget the handle. Every request, bind name and report is logged for tests.
 */
#include "os/fake.h"

#include <utility>

namespace os {

FakeServices::FakeServices() = default;

void FakeServices::Register(const std::string& path, EntryTable entryPoints) {
  libraries_[path] = std::move(entryPoints);
}

bool FakeServices::IsLoaded(LibraryHandle library) const {
  return loaded_.find(library) != loaded_.end();
}

std::string FakeServices::JoinPath(std::string_view directory, std::string_view file) const {
  std::string path(directory);
  // E.g. "C:\X" and "a.dll" give "C:\X\a.dll". An empty directory still gets the separator.
  if (path.empty() || path.back() != separator) {
    path += separator;
  }
  path += file;
  return path;
}

std::string FakeServices::LibraryFileName(std::string_view stem) const {
  return windowsFileNames ? std::string(stem) + ".dll" : "lib" + std::string(stem) + ".so";
}

LibraryHandle FakeServices::LoadLibrary(const std::string& path) {
  // Logged before the lookup, so failed loads are listed too; only the exact registered path
  // loads.
  requested_.push_back(path);
  if (libraries_.find(path) == libraries_.end()) {
    lastError_ = path + ": no library registered here";
    return nullptr;
  }
  ++loads_;
  // Handles are distinct made-up addresses; nothing dereferences them.
  auto* handle = reinterpret_cast<LibraryHandle>(nextHandle_);
  // Each load, even of a path already loaded, gets a new handle 10h above the last.
  nextHandle_ += 0x10;
  loaded_[handle] = path;
  return handle;
}

EntryPoint FakeServices::BindEntryPoint(LibraryHandle library, const char* name) {
  bound_.emplace_back(name);
  const auto handle = loaded_.find(library);
  if (handle == loaded_.end()) {
    lastError_ = "not a loaded library";
    return nullptr;
  }
  const EntryTable& table = libraries_.at(handle->second);
  const auto entry = table.find(std::string_view(name));
  if (entry == table.end()) {
    lastError_ = handle->second + ": undefined symbol: " + name;
    return nullptr;
  }
  return entry->second;
}

void FakeServices::ReleaseLibrary(LibraryHandle library) {
  ++releases_;
  // An unknown or already released handle counts as stray, and as a release as well.
  if (loaded_.erase(library) == 0) {
    ++strayReleases_;
  }
}

}  // namespace os
