/*
 * Turns the text description of a simulated bus into a BusConfig, one line at a time. ParseConfig
 * cuts the text at newlines, SplitWords breaks each line into words, and a Parser dispatches on
 * the first word to adapter, drive-profile or fault handling, where key=value words go through
 * static tables of setters. The Parser carries the growing BusConfig and a running memory total
 * from line to line, and the first line that fails stops everything with "file:line: problem" and
 * ok left false. LoadConfigFile bounds the file before parsing, and BuildBus and HeldDevicesOf
 * then split the parsed drives into those attached to a Bus and those reported as held elsewhere.
 */
#include "aspi/sim/config.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "aspi/sim/kind.h"

namespace aspi::sim {
namespace {

// The file size cap, 1 MiB; LoadConfigFile reads one byte past it so that a larger file is seen as
// too large rather than cut short.
constexpr std::size_t kMaxConfigBytes = 1 << 20;
// Every drive holds a flash and a buffer of its flash size; a description may not ask for more
// memory than this for all of them together.
constexpr std::uint64_t kMaxBusMemory = 256ull << 20;

// Splits a line into words; a double-quoted run is one word (for texts with blanks).
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::string& problem) {
  // Blanks and carriage returns between words are skipped, so a CRLF file splits the same as an LF
  // file.
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    // A '#' ends the line only where a word would start; inside a word, as in a#b, it is kept as
    // an ordinary character.
    if (line[i] == '#') {
      break;
    }
    std::string word;
    bool quoted = false;
    // While quoted, blanks belong to the word; the quote marks are dropped wherever they stand, so
    // a"b c"d is the single word "ab cd" and "" is an empty word.
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t' && line[i] != '\r'))) {
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        word += line[i];
      }
      ++i;
    }
    // A quote still open at the end of the line refuses the whole line.
    if (quoted) {
      problem = "unterminated quote";
      return false;
    }
    words.push_back(std::move(word));
  }
  return true;
}

// Decimal or 0x-hexadecimal, with an optional K or M (binary) suffix; must fit limit.
std::optional<std::uint64_t> Number(std::string_view text, std::uint64_t limit) {
  // The suffix is taken off before the base is read, so 0x10K is 16 * 1024 = 16384.
  std::uint64_t scale = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'M')) {
    scale = text.back() == 'K' ? 1024 : 1024 * 1024;
    text.remove_suffix(1);
  }
  int base = 10;
  // Only more than two characters count as hex; "0x" alone stays decimal, parses as "0" with text
  // left over and is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The limit is checked as value > limit / scale before multiplying, so nothing overflows: with a
  // limit of 16 MiB, "16M" passes (16 <= 16) and "17M" fails; an empty rest such as "K" alone is
  // refused.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value > limit / scale) {
    return std::nullopt;
  }
  return value * scale;
}

// One or two hexadecimal digits with no prefix; "0x1", "" and "0FF" are all refused.
std::optional<std::uint8_t> HexByte(std::string_view text) {
  std::uint8_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || text.size() > 2 || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Only 0x20 to 0x7E pass; bytes above 0x7E fail whether char is signed (they are negative) or
// unsigned.
bool Printable(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) {
      return false;
    }
  }
  return true;
}

struct Address {
  std::uint8_t adapter;
  std::uint8_t target;
};

// Both halves go through Number, so hex or a suffix is accepted as long as the value stays within
// kMaxAdapters - 1 and kTargetSlots - 1; "1:0x0F" gives adapter 1, target 15.
std::optional<Address> ParseAddress(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const auto adapter = Number(text.substr(0, colon), kMaxAdapters - 1);
  const auto target = Number(text.substr(colon + 1), kTargetSlots - 1);
  if (!adapter || !target) {
    return std::nullopt;
  }
  return Address{static_cast<std::uint8_t>(*adapter), static_cast<std::uint8_t>(*target)};
}

// Three hex bytes separated by '/', the last one taking the rest of the text; "5/24/00" gives 5,
// 24h, 00h, while "5/24" leaves an empty last part and "5/24/00/1" a last part that HexByte
// refuses.
std::optional<Sense> ParseSense(std::string_view text) {
  std::array<std::uint8_t, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t slash = i + 1 < parts.size() ? text.find('/') : text.size();
    if (slash == std::string_view::npos) {
      return std::nullopt;
    }
    const auto byte = HexByte(text.substr(0, slash));
    if (!byte) {
      return std::nullopt;
    }
    parts[i] = *byte;
    text.remove_prefix(std::min(text.size(), slash + 1));
  }
  // The sense key is a four-bit field, so only 0 to F is allowed.
  if (parts[0] > 0x0F) {
    return std::nullopt;
  }
  return Sense{parts[0], parts[1], parts[2]};
}

using Setter = bool (*)(DriveConfig&, std::string_view);

// One setter per numeric field, made from a member pointer and a limit; the limit keeps the cast
// to T from truncating, and a refused value leaves the field as it was.
template <typename T, std::uint64_t kLimit, T DriveConfig::*kField>
bool SetNumber(DriveConfig& d, std::string_view v) {
  const auto n = Number(v, kLimit);
  if (n) {
    d.*kField = static_cast<T>(*n);
  }
  return n.has_value();
}

// With kExact the text must be exactly kWidth long (revision needs all 4 characters); otherwise
// anything up to kWidth is accepted, including an empty text.
template <std::size_t kWidth, std::string Identity::*kField, bool kExact>
bool SetText(DriveConfig& d, std::string_view v) {
  if (v.size() > kWidth || (kExact && v.size() != kWidth) || !Printable(v)) {
    return false;
  }
  d.identity.*kField = std::string(v);
  return true;
}

// Stores the code of exactly one printable character.
template <std::uint8_t DriveConfig::*kField>
bool SetCharacter(DriveConfig& d, std::string_view v) {
  if (v.size() != 1 || !Printable(v)) {
    return false;
  }
  d.*kField = static_cast<std::uint8_t>(v[0]);
  return true;
}

template <std::uint8_t DriveConfig::*kField>
bool SetByte(DriveConfig& d, std::string_view v) {
  const auto n = Number(v, 0xFF);
  if (n) {
    d.*kField = static_cast<std::uint8_t>(*n);
  }
  return n.has_value();
}

// Zero is refused as well as anything above kMaxFlashSize.
bool SetFlashSize(DriveConfig& d, std::string_view v) {
  const auto n = Number(v, kMaxFlashSize);
  if (!n || *n == 0) {
    return false;
  }
  d.flashSize = static_cast<std::uint32_t>(*n);
  return true;
}

// Exactly twelve hex digits, read two at a time into the six bytes in order: "0102030405FF" gives
// 01, 02, 03, 04, 05, FFh.
bool SetRegionPairs(DriveConfig& d, std::string_view v) {
  if (v.size() != 12) {
    return false;
  }
  for (std::size_t i = 0; i < 6; ++i) {
    const auto byte = HexByte(v.substr(2 * i, 2));
    if (!byte) {
      return false;
    }
    d.regionPairs[i] = *byte;
  }
  return true;
}

// Only these exact lowercase words are accepted, here and in SetHeld.
bool SetMedium(DriveConfig& d, std::string_view v) {
  if (v != "present" && v != "absent") {
    return false;
  }
  d.mediumPresent = v == "present";
  return true;
}

bool SetHeld(DriveConfig& d, std::string_view v) {
  if (v != "yes" && v != "no") {
    return false;
  }
  d.heldElsewhere = v == "yes";
  return true;
}

// One accepted drive key: its name, the setter that checks and stores the value, and the phrase
// BadValue puts into the error.
struct DriveKey {
  const char* key;
  Setter set;
  const char* expects;
};

// One day in milliseconds, 24 * 60 * 60 * 1000 = 86400000, caps latency and programming; kMaxCount
// caps the two counters.
constexpr std::uint64_t kMaxMs = 24ull * 60 * 60 * 1000;
constexpr std::uint64_t kMaxCount = 1000000;

// A key may appear more than once on a line and the last value wins, since each setter simply
// overwrites; flash=0, for example, is reported as "flash must be a size from 1 to 16M, not '0'".
const std::array<DriveKey, 17> kDriveKeys{{
    {"vendor", &SetText<8, &Identity::vendor, false>, "up to 8 printable characters"},
    {"product", &SetText<16, &Identity::product, false>, "up to 16 printable characters"},
    {"revision", &SetText<4, &Identity::revision, true>, "4 printable characters"},
    {"model", &SetCharacter<&DriveConfig::modelLetter>, "one printable character"},
    {"flash", &SetFlashSize, "a size from 1 to 16M"},
    {"region-offset", &SetNumber<std::uint32_t, 0xFFFFFF, &DriveConfig::regionAreaOffset>,
     "a number up to 0xFFFFFF"},
    {"block-length", &SetNumber<std::uint16_t, 0xFFFF, &DriveConfig::vendorBlockLength>,
     "a number up to 0xFFFF"},
    {"region", &SetCharacter<&DriveConfig::regionCharacter>, "one printable character"},
    {"region-pairs", &SetRegionPairs, "12 hexadecimal digits"},
    {"medium", &SetMedium, "present or absent"},
    {"held", &SetHeld, "yes or no"},
    {"flash-fill", &SetByte<&DriveConfig::flashFill>, "a byte"},
    {"buffer-fill", &SetByte<&DriveConfig::bufferFill>, "a byte"},
    {"latency", &SetNumber<std::uint64_t, kMaxMs, &DriveConfig::latencyMs>, "milliseconds"},
    {"programming", &SetNumber<std::uint64_t, kMaxMs, &DriveConfig::programmingMs>, "milliseconds"},
    {"unit-attention", &SetNumber<std::uint32_t, kMaxCount, &DriveConfig::unitAttentionCommands>,
     "a count"},
    {"becoming-ready", &SetNumber<std::uint32_t, kMaxCount, &DriveConfig::becomingReadyTries>,
     "a count"},
}};

// Splits "key=value".
bool KeyValue(const std::string& word, std::string_view& key, std::string_view& value) {
  // Splits at the first '=', so the value may itself contain '='; "=x" gives an empty key, which
  // no table holds.
  const std::size_t equals = word.find('=');
  if (equals == std::string::npos) {
    return false;
  }
  key = std::string_view(word).substr(0, equals);
  value = std::string_view(word).substr(equals + 1);
  return true;
}

// The row of a key table that names this key, if any.
template <typename Row, std::size_t N>
const Row* FindKey(const std::array<Row, N>& rows, std::string_view key) {
  // Linear search by exact, case-sensitive match of the row's key.
  const auto found =
      std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return key == row.key; });
  return found != rows.end() ? &*found : nullptr;
}

// The words of a fault line after its address. A flag is a word of its own; a key takes a
// value. Rows marked outcome say what the fault does, and a fault needs one of them.
using FaultSetter = bool (*)(Fault&, std::string_view);

// A bare word with no value; outcome is true only for rows that choose the fault's action.
struct FaultFlag {
  const char* key;
  void (*set)(Fault&);
  bool outcome;
};

struct FaultKey {
  const char* key;
  FaultSetter set;
  // The problem when the value does not do; "{}" stands for the value.
  const char* problem;
  bool outcome;
};

// The name is resolved through KindByName; an unknown name leaves kind unset and fails.
bool SetKind(Fault& f, std::string_view v) {
  const auto kind = KindByName(v);
  if (kind) {
    f.kind = *kind;
  }
  return kind.has_value();
}

bool SetOccurrence(Fault& f, std::string_view v) {
  // "every" is stored as 0, so occurrence=0 and occurrence=every mean the same thing.
  const auto n = v == "every" ? std::optional<std::uint64_t>(0) : Number(v, 0xFFFFFFFFu);
  if (n) {
    f.occurrence = static_cast<std::uint32_t>(*n);
  }
  return n.has_value();
}

// Each outcome setter overwrites the action, so the last outcome word on a line decides it:
// "sense=5/24/00 takes=16" ends as PartialDataOut with the sense still stored.
bool SetSense(Fault& f, std::string_view v) {
  const auto sense = ParseSense(v);
  if (!sense) {
    return false;
  }
  f.action = FaultAction::CheckCondition;
  f.sense = *sense;
  return true;
}

bool SetStatus(Fault& f, std::string_view v) {
  const auto status = HexByte(v);
  // SS_PENDING is refused, so that a configured status is always a final one.
  if (!status || *status == SS_PENDING) {
    return false;
  }
  f.action = FaultAction::Status;
  f.status = *status;
  return true;
}

// good-with= and takes=: a byte count, and the action it makes of the rule.
template <FaultAction kAction, std::uint32_t Fault::*kBytes>
bool SetByteCount(Fault& f, std::string_view v) {
  // The count is taken up to 32 bits, so the cast cannot truncate.
  const auto bytes = Number(v, 0xFFFFFFFFu);
  if (!bytes) {
    return false;
  }
  f.action = kAction;
  f.*kBytes = static_cast<std::uint32_t>(*bytes);
  return true;
}

// never-complete is the only flag that is an outcome; the other three only change when or how the
// fault applies.
const std::array<FaultFlag, 4> kFaultFlags{{
    {"never-complete", [](Fault& f) { f.action = FaultAction::NeverComplete; }, true},
    {"after-reset", [](Fault& f) { f.sinceReset = true; }, false},
    {"and-later", [](Fault& f) { f.andLater = true; }, false},
    {"no-residual", [](Fault& f) { f.noResidual = true; }, false},
}};

const std::array<FaultKey, 6> kFaultKeys{{
    {"kind", &SetKind, "unknown command kind '{}'", false},
    {"occurrence", &SetOccurrence, "occurrence must be a number or every", false},
    {"sense", &SetSense, "sense must be K/ASC/ASCQ in hexadecimal, not '{}'", true},
    {"status", &SetStatus, "status must be a final ASPI status in hexadecimal", true},
    {"good-with", &SetByteCount<FaultAction::ShortDataIn, &Fault::dataInBytes>,
     "good-with must be a byte count, not '{}'", true},
    {"takes", &SetByteCount<FaultAction::PartialDataOut, &Fault::dataOutBytes>,
     "takes must be a byte count, not '{}'", true},
}};

// Picked by overload on the row type inside ApplyKey; drive keys build their message from the key
// and its expects phrase.
std::string BadValue(const DriveKey& row, std::string_view value) {
  return std::string(row.key) + " must be " + row.expects + ", not '" + std::string(value) + "'";
}

std::string BadValue(const FaultKey& row, std::string_view value) {
  std::string text(row.problem);
  // Only the first "{}" is replaced; templates without one, such as the occurrence and status
  // ones, come out as fixed text.
  if (const std::size_t at = text.find("{}"); at != std::string::npos) {
    text.replace(at, 2, value);
  }
  return text;
}

// Sets what one key=value word names through a key table. Null, with the problem, when the
// word is not key=value, the key is not in the table or the value does not do.
template <typename Row, std::size_t N, typename Target>
const Row* ApplyKey(const std::array<Row, N>& rows, Target& target, const std::string& word,
                    std::string& problem) {
  // Shared by drive and fault lines; the row is returned so that FaultLine can read its outcome
  // mark.
  std::string_view key, value;
  if (!KeyValue(word, key, value)) {
    problem = "expected key=value, not '" + word + "'";
    return nullptr;
  }
  const Row* row = FindKey(rows, key);
  if (row == nullptr) {
    problem = "unknown key '" + std::string(key) + "'";
    return nullptr;
  }
  if (!row->set(target, value)) {
    problem = BadValue(*row, value);
    return nullptr;
  }
  return row;
}

// Collects one BusConfig across all lines; Line is only called with at least one word, and Finish
// moves the configuration out, so the parser is spent after it.
class Parser {
 public:
  bool Line(const std::vector<std::string>& words, std::string& problem) {
    const std::string& verb = words[0];
    if (verb == "adapter") {
      return Adapter(words, problem);
    }
    if (verb == "fault") {
      return FaultLine(words, problem);
    }
    // Any profile name FindProfile knows starts a drive line.
    if (const DriveProfile* profile = FindProfile(verb)) {
      return DriveLine(*profile, words, problem);
    }
    problem = "unknown entry '" + verb + "' (expected adapter, vyk, cd, disk or fault)";
    return false;
  }

  BusConfig Finish() { return std::move(config_); }

 private:
  // Grows adapterTargets so that the index exists, giving each newly added adapter 8; a drive at
  // 3:0 with no adapter lines leaves adapters 0 to 3, each with 8, while entries that already
  // exist are kept.
  void Reach(std::uint8_t adapter) {
    if (config_.adapterTargets.size() <= adapter) {
      config_.adapterTargets.resize(adapter + 1u, 8);
    }
  }

  bool Adapter(const std::vector<std::string>& words, std::string& problem) {
    // An adapter may be named more than once; a later targets= overwrites an earlier one, and a
    // line with no targets= only makes the adapter exist.
    const auto number = words.size() >= 2 ? Number(words[1], kMaxAdapters - 1) : std::nullopt;
    if (!number) {
      problem = "adapter needs a number from 0 to 15";
      return false;
    }
    const auto adapter = static_cast<std::uint8_t>(*number);
    Reach(adapter);
    for (std::size_t i = 2; i < words.size(); ++i) {
      std::string_view key, value;
      const auto targets =
          KeyValue(words[i], key, value) && key == "targets" ? Number(value, 0xFF) : std::nullopt;
      if (!targets) {
        problem = "adapter takes only targets=<0..255>, not '" + words[i] + "'";
        return false;
      }
      config_.adapterTargets[adapter] = static_cast<std::uint8_t>(*targets);
    }
    return true;
  }

  bool DriveLine(const DriveProfile& profile, const std::vector<std::string>& words,
                 std::string& problem) {
    // Two drives may not share an address; fault lines have no such check and need not name an
    // address that holds a drive.
    const auto address = words.size() >= 2 ? ParseAddress(words[1]) : std::nullopt;
    if (!address) {
      problem = std::string(profile.name) + " needs an address adapter:target (0..15:0..15)";
      return false;
    }
    for (const PlacedDrive& placed : config_.drives) {
      if (placed.adapter == address->adapter && placed.target == address->target) {
        problem = "address " + words[1] + " is already taken";
        return false;
      }
    }
    PlacedDrive placed{address->adapter, address->target, {}};
    placed.drive.kind = profile.kind;
    // Drives other than Vyk get a generic identity before their keys run, so vendor=, product= and
    // revision= still override it; Vyk drives keep the identity a DriveConfig starts with.
    if (profile.kind != DriveKind::Vyk) {
      placed.drive.identity = {"OTHER", profile.kind == DriveKind::Disk ? "HARD DISK" : "CD-ROM",
                               "1.00"};
    }
    for (std::size_t i = 2; i < words.size(); ++i) {
      if (ApplyKey(kDriveKeys, placed.drive, words[i], problem) == nullptr) {
        return false;
      }
    }
    // Counted before the check and for held drives as well, at twice the flash size for flash plus
    // buffer: drives with flash=16M add 32 MiB each, so eight of them fit exactly and a ninth is
    // refused.
    memory_ += 2ull * placed.drive.flashSize;
    if (memory_ > kMaxBusMemory) {
      problem = "the drives so far hold more than 256 MiB of flash and buffers";
      return false;
    }
    // The adapter is created only once the drive line has been fully accepted.
    Reach(address->adapter);
    config_.drives.push_back(std::move(placed));
    return true;
  }

  bool FaultLine(const std::vector<std::string>& words, std::string& problem) {
    const auto address = words.size() >= 2 ? ParseAddress(words[1]) : std::nullopt;
    if (!address) {
      problem = "fault needs an address adapter:target (0..15:0..15)";
      return false;
    }
    Fault fault;
    fault.adapter = address->adapter;
    fault.target = address->target;
    bool outcome = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
      const std::string& word = words[i];
      // A word is first matched whole against the flags and only then parsed as key=value.
      if (const FaultFlag* flag = FindKey(kFaultFlags, word)) {
        flag->set(fault);
        outcome = outcome || flag->outcome;
        continue;
      }
      const FaultKey* found = ApplyKey(kFaultKeys, fault, word, problem);
      if (found == nullptr) {
        return false;
      }
      outcome = outcome || found->outcome;
    }
    // Modifiers alone, such as kind= or occurrence=, do not make a fault.
    if (!outcome) {
      problem = "fault needs sense=, status=, good-with=, takes= or never-complete";
      return false;
    }
    config_.faults.push_back(fault);
    return true;
  }

  BusConfig config_;
  std::uint64_t memory_ = 0;
};

}  // namespace

// Lines are numbered from 1; a trailing newline adds no extra line, and blank or comment-only
// lines give no words and are skipped. On the first failure the result keeps ok false and an empty
// config.
ConfigResult ParseConfig(std::string_view text, std::string_view fileName) {
  ConfigResult result;
  Parser parser;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    std::vector<std::string> words;
    std::string problem;
    if (!SplitWords(line, words, problem) || (!words.empty() && !parser.Line(words, problem))) {
      result.error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + problem;
      return result;
    }
  }
  result.config = parser.Finish();
  result.ok = true;
  return result;
}

ConfigResult LoadConfigFile(const std::string& path) {
  ConfigResult result;
  // Binary mode keeps the bytes as they are; carriage returns are dealt with by SplitWords.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    result.error = path + ": cannot be opened";
    return result;
  }
  std::string text;
  // Asks for one byte more than the cap and keeps what gcount reports, so a file of exactly 1 MiB
  // passes and one byte more is refused.
  text.resize(kMaxConfigBytes + 1);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kMaxConfigBytes) {
    result.error = path + ": larger than 1 MiB";
    return result;
  }
  return ParseConfig(text, path);
}

// One adapter with 8, and one drive at 0:0 with DriveConfig's defaults apart from the timings and
// two unit-attention commands.
BusConfig DefaultBusConfig() {
  BusConfig config;
  config.adapterTargets = {8};
  PlacedDrive placed;
  placed.drive.latencyMs = 1;
  placed.drive.programmingMs = 3000;
  placed.drive.unitAttentionCommands = 2;
  config.drives.push_back(placed);
  return config;
}

// Adapters are added in index order, so adapter i of the bus gets adapterTargets[i]; each drive
// not held elsewhere gets its own Drive built from its DriveConfig.
Bus BuildBus(const BusConfig& config) {
  Bus bus;
  for (const std::uint8_t targets : config.adapterTargets) {
    bus.AddAdapter(targets);
  }
  for (const PlacedDrive& placed : config.drives) {
    if (!placed.drive.heldElsewhere) {
      bus.Attach(placed.adapter, placed.target, std::make_unique<Drive>(placed.drive));
    }
  }
  return bus;
}

core::HeldDevices HeldDevicesOf(const BusConfig& config) {
  core::HeldDevices held;
  for (const PlacedDrive& placed : config.drives) {
    if (!placed.drive.heldElsewhere) {
      continue;
    }
    const Identity& id = placed.drive.identity;
    std::string text;
    // Vendor, product and revision are padded with blanks, or cut, to 8, 16 and 4 characters,
    // giving a 28-character text.
    for (const auto& [field, width] :
         {std::pair{&id.vendor, std::size_t{8}}, std::pair{&id.product, std::size_t{16}},
          std::pair{&id.revision, std::size_t{4}}}) {
      std::string value = *field;
      value.resize(width, ' ');
      text += value;
    }
    held.Add(
        "simulated drive " + std::to_string(placed.adapter) + ":" + std::to_string(placed.target),
        text);
  }
  return held;
}

}  // namespace aspi::sim
