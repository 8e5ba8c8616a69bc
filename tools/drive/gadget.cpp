/*
 * Builds a USB gadget under configfs and ties it to a device controller. Create lays out a
 * directory tree with fixed device attributes and one FunctionFS function per drive, each linked
 * into the single configuration. Bind and Unbind write the UDC attribute, and Remove takes the
 * tree down in reverse. root_ and instancePrefix_ both come from the controller's name through
 * NameFor. AwaitAttached watches the host side in sysfs until the kernel has probed every
 * interface.
 */
#include "tools/drive/gadget.h"

#include <glob.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>

#include "tools/drive/attribute.h"

namespace drive_server {
namespace {

struct AttributeRow {
  const char* path;
  const char* value;
};

// The device as the host sees it: a composite device whose interfaces carry their own class.
constexpr std::array<AttributeRow, 8> kDevice{{
    {"idVendor", "0x1d6b"},
    {"idProduct", "0x0104"},
    {"bcdDevice", "0x0100"},
    {"bcdUSB", "0x0200"},
    {"strings/0x409/manufacturer", "VYK"},
    {"strings/0x409/product", "Simulated optical drives"},
    {"strings/0x409/serialnumber", "000000000001"},
    {"configs/c.1/strings/0x409/configuration", "drives"},
}};

// Parents come before children. Create makes the directories in this order, and Remove walks the
// list backwards so each one goes before its parent, leaving "functions" in place.
constexpr std::array<const char*, 4> kDirectories{
    {"strings/0x409", "configs/c.1", "configs/c.1/strings/0x409", "functions"}};

// The first path a pattern matches; empty when none does.
std::string FirstMatch(const std::string& pattern) {
  glob_t found{};
  std::string first;
  if (::glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc != 0) {
    first = found.gl_pathv[0];
  }
  ::globfree(&found);
  return first;
}

// Returns an empty string when the file cannot be opened, and getline drops the trailing newline,
// so the result compares as bare text.
std::string ReadLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

constexpr const char* kCdRomType = "5";

// What interface i still lacks; empty once it is a probed SCSI device.
std::string Missing(const std::string& hostSide, std::size_t i) {
  const std::string device =
      FirstMatch(hostSide + "/usb*/*-1/*-1:1." + std::to_string(i) + "/host*/target*/*:*:*:*");
  if (device.empty()) {
    return "interface " + std::to_string(i) + " is no SCSI device";
  }
  if (FirstMatch(device + "/scsi_generic/sg*").empty()) {
    return device + " has no generic node";
  }
  // Only a device whose type reads kCdRomType needs an sr node; any other type passes with just
  // its generic node.
  if (ReadLine(device + "/type") == kCdRomType && FirstMatch(device + "/block/sr*").empty()) {
    return device + " has no sr node";
  }
  return {};
}

}  // namespace

Gadget::Gadget(const std::string& controller, const std::string& configfs)
    : root_(configfs + "/" + NameFor(controller)) {
  const std::string name = NameFor(controller);
  // "vyk<i>" on the first controller; "vyk<N>-<i>" beside it.
  instancePrefix_ = name == "brisolt" ? "vyk" : "vyk" + name.substr(name.find('-') + 1) + "-";
}

std::string Gadget::NameFor(const std::string& controller) {
  constexpr std::string_view kDummy = "dummy_udc.";
  std::string suffix = controller;
  // A controller without the dummy_udc. prefix keeps its whole name as the suffix; only
  // dummy_udc.0 maps to the bare name.
  if (controller.compare(0, kDummy.size(), kDummy) == 0) {
    suffix = controller.substr(kDummy.size());
    if (suffix == "0") {
      return "brisolt";
    }
  }
  // configfs takes any name but a path; a controller's name has no slash, but keep it so.
  for (char& c : suffix) {
    if (c == '/') {
      c = '_';
    }
  }
  return "brisolt-" + suffix;
}

std::string Gadget::Instance(std::size_t i) const {
  return instancePrefix_ + std::to_string(i);
}

// Stops at the first failure with error set and leaves what it made, for Remove to clear. An
// existing link is accepted, so it can run over a partly built gadget.
bool Gadget::Create(std::size_t functions, std::string& error) const {
  if (!MakeDirectory(root_, error)) {
    return false;
  }
  for (const char* directory : kDirectories) {
    if (!MakeDirectory(root_ + "/" + directory, error)) {
      return false;
    }
  }
  for (const AttributeRow& row : kDevice) {
    if (!WriteAttribute(root_ + "/" + row.path, row.value, error)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < functions; ++i) {
    const std::string function = root_ + "/functions/ffs." + Instance(i);
    const std::string link = root_ + "/configs/c.1/ffs." + Instance(i);
    if (!MakeDirectory(function, error)) {
      return false;
    }
    if (::symlink(function.c_str(), link.c_str()) != 0 && errno != EEXIST) {
      error = link + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool Gadget::Bind(const std::string& controller, std::string& error) const {
  return WriteAttribute(root_ + "/UDC", controller, error);
}

void Gadget::Unbind() const {
  std::string ignored;
  // The write's error is discarded, so unbinding a gadget that is not bound is silent.
  WriteAttribute(root_ + "/UDC", "\n", ignored);
}

// Each function's link leaves the configuration before its directory goes. Every result is
// ignored, so absent pieces are skipped.
void Gadget::Remove(std::size_t functions) const {
  for (std::size_t i = 0; i < functions; ++i) {
    ::unlink((root_ + "/configs/c.1/ffs." + Instance(i)).c_str());
    ::rmdir((root_ + "/functions/ffs." + Instance(i)).c_str());
  }
  for (auto d = kDirectories.rbegin(); d != kDirectories.rend(); ++d) {
    if (std::strcmp(*d, "functions") != 0) {
      ::rmdir((root_ + "/" + *d).c_str());
    }
  }
  ::rmdir(root_.c_str());
}

std::string HostSideOf(const std::string& controller) {
  constexpr std::string_view kDummy = "dummy_udc.";
  if (controller.compare(0, kDummy.size(), kDummy) != 0) {
    return {};
  }
  // For example, dummy_udc.2 gives "/sys/devices/platform/dummy_hcd.2".
  return "/sys/devices/platform/dummy_hcd." + controller.substr(kDummy.size());
}

bool AwaitAttached(const std::string& hostSide, std::size_t interfaces, unsigned seconds,
                   std::string& missing) {
  // The deadline is checked only after a full scan, so even zero seconds makes one scan. Zero
  // interfaces returns true at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    missing.clear();
    // The scan stops at the first interface still lacking something, so `missing` names only that
    // one.
    for (std::size_t i = 0; i < interfaces && missing.empty(); ++i) {
      missing = Missing(hostSide, i);
    }
    if (missing.empty()) {
      return true;
    }
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    // Polls every 50 ms until the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace drive_server
