/*
 * Reads the kernel's SCSI generic nodes out of a sysfs tree. Each class/scsi_generic entry named
 * sg and digits yields a node: its address comes from the name its device link points to, and its
 * type from the device's type file. Small parsers for decimal digits, trailing blanks and H:C:T:L
 * text sit under every reader. Each reader turns an unreadable or malformed entry into an empty
 * optional or empty string rather than an error. The port, identity and inquiry readers rebuild
 * the sgN path from a node number and read short text attributes beside it.
 */
#include "aspi/sg/sysfs.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

namespace aspi::sg {
namespace {

constexpr std::string_view kNodePrefix = "sg";
// The SCSI host's directory in a device's sysfs path: "host" and its number.
constexpr std::string_view kHostPrefix = "host";
constexpr char kAddressSeparator = ':';
// Peripheral device types are five bits.
constexpr unsigned kMaxDeviceType = 0x1F;

// True only for at least one character, each an ASCII digit, so empty or signed text is no number.
bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint32_t> ParseDecimal(std::string_view text) {
  if (!IsDigits(text)) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports out of range above 4294967295, so "4294967296" gives nothing; the end check
  // rejects anything left over.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Only trailing newlines, spaces and carriage returns go; a leading blank stays and makes " 5"
// fail to parse.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// A missing file leaves gcount at 0, and the empty text fails to parse; "5\n" gives 5, while "32"
// exceeds the five-bit limit and gives nothing.
std::optional<std::uint8_t> ReadDeviceType(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::array<char, 16> text{};
  in.read(text.data(), text.size());
  const auto got = static_cast<std::size_t>(in.gcount());
  const std::optional<std::uint32_t> type = ParseDecimal(Trimmed({text.data(), got}));
  if (!type || *type > kMaxDeviceType) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(*type);
}

// The first line of a short text attribute, its trailing blanks left out.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::array<char, 64> text{};
  in.read(text.data(), text.size());
  // At most 64 bytes are read and the text up to the first newline kept, so "ATAPI   \n" becomes
  // "ATAPI"; a missing file gives an empty string.
  const std::string_view got(text.data(), static_cast<std::size_t>(in.gcount()));
  return std::string(Trimmed(got.substr(0, got.find('\n'))));
}

std::optional<GenericNode> ReadNode(const std::filesystem::path& directory, std::uint32_t number) {
  std::error_code error;
  // The link names the SCSI device's own directory, whose name is its address.
  const std::filesystem::path device = std::filesystem::read_symlink(directory / "device", error);
  if (error) {
    return std::nullopt;
  }
  // Only the link target's last component is parsed, e.g. a target ending in "2:0:1:0" gives host
  // 2, channel 0, target 1, lun 0.
  const std::optional<ScsiAddress> address = ParseAddress(device.filename().string());
  if (!address) {
    return std::nullopt;
  }
  const std::optional<std::uint8_t> type = ReadDeviceType(directory / "device" / "type");
  if (!type) {
    return std::nullopt;
  }
  return GenericNode{number, *address, *type};
}

}  // namespace

// "sg12" gives 12; "sg" or "sgx1" gives nothing because the remainder fails to parse.
std::optional<std::uint32_t> ParseNodeName(std::string_view name) {
  if (!name.starts_with(kNodePrefix)) {
    return std::nullopt;
  }
  return ParseDecimal(name.substr(kNodePrefix.size()));
}

std::optional<ScsiAddress> ParseAddress(std::string_view text) {
  std::array<std::uint32_t, 4> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The first three parts end at the next colon and the last takes the rest, so "1:0:2:0:5"
    // fails on "0:5" and "1:2:3" fails for want of a third colon.
    const std::size_t end = i + 1 < parts.size() ? text.find(kAddressSeparator) : text.size();
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    const std::optional<std::uint32_t> part = ParseDecimal(text.substr(0, end));
    if (!part) {
      return std::nullopt;
    }
    parts[i] = *part;
    // The min keeps the removal within the text when the last part ends at its size.
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  return ScsiAddress{parts[0], parts[1], parts[2], parts[3]};
}

std::filesystem::path GenericClassDirectory(const std::filesystem::path& sysfsRoot) {
  return sysfsRoot / "class" / "scsi_generic";
}

std::vector<GenericNode> EnumerateGenericNodes(const std::filesystem::path& sysfsRoot) {
  std::vector<GenericNode> nodes;
  std::error_code error;
  // Error codes stand in for exceptions: a missing directory gives an empty list, and an entry
  // failing mid-scan ends the loop with what was gathered.
  std::filesystem::directory_iterator it(GenericClassDirectory(sysfsRoot), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::optional<std::uint32_t> number = ParseNodeName(it->path().filename().string());
    if (!number) {
      continue;
    }
    if (std::optional<GenericNode> node = ReadNode(it->path(), *number)) {
      nodes.push_back(*node);
    }
  }
  // Directory order is unspecified, so nodes are sorted by number; sg10 comes after sg2.
  std::sort(nodes.begin(), nodes.end(),
            [](const GenericNode& a, const GenericNode& b) { return a.number < b.number; });
  return nodes;
}

std::optional<GenericNode> FindGenericNode(const std::filesystem::path& sysfsRoot,
                                           const ScsiAddress& address) {
  // The tree is listed afresh on each call, so a device probed anew under another number is found
  // under that number.
  for (const GenericNode& node : EnumerateGenericNodes(sysfsRoot)) {
    if (node.address == address) {
      return node;
    }
  }
  return std::nullopt;
}

std::string DevicePort(const std::filesystem::path& sysfsRoot, std::uint32_t node) {
  std::error_code error;
  const std::filesystem::path device = std::filesystem::canonical(
      GenericClassDirectory(sysfsRoot) / ("sg" + std::to_string(node)) / "device", error);
  if (error) {
    return {};
  }
  // Walks up from the SCSI device's directory to a component of "host" and digits and returns its
  // parent, e.g. .../ata3/host2/target2:0:0/2:0:0:0 gives .../ata3; "hostx" is passed over.
  for (std::filesystem::path p = device; p.has_relative_path(); p = p.parent_path()) {
    const std::string name = p.filename().string();
    if (name.starts_with(kHostPrefix) &&
        ParseDecimal(std::string_view(name).substr(kHostPrefix.size()))) {
      return p.parent_path().string();
    }
  }
  return {};
}

std::string DeviceIdentity(const std::filesystem::path& sysfsRoot, std::uint32_t node) {
  const std::filesystem::path device =
      GenericClassDirectory(sysfsRoot) / ("sg" + std::to_string(node)) / "device";
  const std::string vendor = ReadText(device / "vendor");
  const std::string model = ReadText(device / "model");
  if (vendor.empty() || model.empty()) {
    return {};
  }
  std::string serial = ReadText(device / "vpd_pg80");
  // The serial file beside the port is read only when vpd_pg80 is empty and the port was found.
  if (const std::string port = DevicePort(sysfsRoot, node); serial.empty() && !port.empty()) {
    serial = ReadText(std::filesystem::path(port).parent_path() / "serial");
  }
  // An empty serial still leaves both tabs, e.g. "ATA\tDisk\t".
  return vendor + "\t" + model + "\t" + serial;
}

std::string InquiryText(const std::filesystem::path& sysfsRoot, std::uint32_t node) {
  const std::filesystem::path device =
      GenericClassDirectory(sysfsRoot) / ("sg" + std::to_string(node)) / "device";
  struct Field {
    const char* file;
    std::size_t width;
  };
  constexpr std::array<Field, 3> kFields = {{{"vendor", 8}, {"model", 16}, {"rev", 4}}};
  std::string text;
  for (const Field& f : kFields) {
    std::string value = ReadText(device / f.file);
    if (value.empty())
      return {};
    // resize pads a short value with blanks and cuts a long one, so any non-empty result is 28
    // characters.
    value.resize(f.width, ' ');
    text += value;
  }
  return text;
}

}  // namespace aspi::sg
