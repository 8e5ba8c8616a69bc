// Checks the manager against a real kernel and one emulated ATAPI CD-ROM drive: run inside
// the virtual machine of scripts/qemu-drive-test, beside libwnaspi32.so, which it loads by
// path through the program's own loader. One line per check, then "N passed, M failed";
// the exit status is non-zero when a check failed.
//
//   sg_drive_check --medium | --empty
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/entry.h"
#include "aspi/abi.h"
#include "aspi/sg/sysfs.h"
#include "commands/commands.h"
#include "image/image.h"
#include "os/os.h"
#include "tests/aspi/sg/drive_benchmark.h"
#include "tests/support/forwarding_widget_set.h"
#include "tests/support/real_clock_pump.h"
#include "transport/transport.h"
#include "ui/headless/headless.h"

namespace {

using Clock = std::chrono::steady_clock;

int passed = 0;
int failed = 0;

// INQUIRY, and a 32 KiB buffer write (WRITE BUFFER, data mode). The emulated DVD-ROM knows no
// command that takes data from the host and fails this one at once with sense 5/20/00
// (invalid command operation code) after the kernel has taken the 32 KiB; the benchmark's
// line says whether the drive took the data.
constexpr std::array<drive_benchmark::Command, 2> kBenchCommands = {{
    {"INQUIRY", {0x12, 0, 0, 0, 36}, 6, false, 36, 1000},
    {"WRITE BUFFER 32 KiB", {0x3B, 0x02, 0, 0, 0, 0, 0x00, 0x80, 0x00}, 10, true, 32 * 1024, 100},
}};

void Check(bool ok, const std::string& what, const std::string& detail = {}) {
  (ok ? passed : failed) += 1;
  // The detail says what was seen instead.
  const bool showDetail = !ok && !detail.empty();
  std::printf("%s: %s%s%s\n", ok ? "PASS" : "FAIL", what.c_str(), showDetail ? " -- " : "",
              showDetail ? detail.c_str() : "");
  std::fflush(stdout);
}

std::string Hex(std::uint8_t byte) {
  std::array<char, 4> text{};
  std::snprintf(text.data(), text.size(), "%02X", byte);
  return text.data();
}

std::string SenseText(const transport::Transport& t) {
  return "sense " + Hex(t.SenseCopy[2] & 0x0F) + "/" + Hex(t.SenseCopy[12]) + "/" +
         Hex(t.SenseCopy[13]);
}

bool SenseIs(const transport::Transport& t, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  return (t.SenseCopy[2] & 0x0F) == key && t.SenseCopy[12] == asc && t.SenseCopy[13] == ascq;
}

// The headless widget set, except that the wait for a command runs on the real clock: its
// own busy wait counts a virtual millisecond per pass, which a real drive outlasts.
class RealTimeWait final : public test_support::ForwardingWidgetSet {
 public:
  using ForwardingWidgetSet::ForwardingWidgetSet;

  std::uint64_t MonotonicMs() override {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
  }
  // One virtual processor: the manager's worker needs it to finish the command.
  void SpinPause() override { std::this_thread::yield(); }
};

bool WriteSysfs(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fputs(text.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written;
}

// Makes the kernel remove the CD-ROM and probe it again, as after a drive's reset, and
// waits until it has its new generic node. Returns that node's name, or a reason.
std::string Reprobe(bool& done) {
  done = false;
  std::optional<aspi::sg::GenericNode> old;
  for (const aspi::sg::GenericNode& n : aspi::sg::EnumerateGenericNodes("/sys")) {
    if (n.type == aspi::DTYPE_CDROM) {
      old = n;
      break;
    }
  }
  if (!old) {
    return "no CD-ROM node";
  }
  const aspi::sg::ScsiAddress& a = old->address;
  const std::string oldName = "sg" + std::to_string(old->number);
  if (!WriteSysfs("/sys/class/scsi_generic/" + oldName + "/device/delete", "1") ||
      !WriteSysfs("/sys/class/scsi_host/host" + std::to_string(a.host) + "/scan",
                  std::to_string(a.channel) + " " + std::to_string(a.target) + " " +
                      std::to_string(a.lun))) {
    return "the kernel refused to remove and probe " + oldName;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    const std::optional<aspi::sg::GenericNode> now = aspi::sg::FindGenericNode("/sys", a);
    const std::string name = now ? "sg" + std::to_string(now->number) : "";
    if (now && now->number != old->number && ::access(("/dev/" + name).c_str(), F_OK) == 0) {
      done = true;
      return oldName + " -> " + name;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return oldName + " did not come back under a new node";
}

// A data-in that the drive answers with fewer bytes than asked, right after a data-out that
// filled the generic driver's buffer for this node (reused from command to command) with A5h:
// libata reports no residual, so every byte past the answer is what the driver had in its
// buffer when the command began. The manager hands it a zeroed buffer to start from, and
// every such byte must come back zero.
struct ShortAnswer {
  const char* name;
  std::array<std::uint8_t, 10> cdb;
  std::uint8_t cdbLength;
  std::uint32_t asked;
  // The answer's own length, from its length field.
  std::size_t (*answered)(const std::uint8_t* reply);
};

constexpr std::array<ShortAnswer, 2> kShortAnswers = {{
    {"INQUIRY of 255 bytes",
     {0x12, 0, 0, 0, 0xFF, 0},
     6,
     255,
     [](const std::uint8_t* r) { return std::size_t{r[4]} + 5; }},
    {"GET CONFIGURATION of 8192 bytes",
     {0x46, 0x02, 0, 0, 0, 0, 0, 0x20, 0x00, 0},
     10,
     8192,
     [](const std::uint8_t* r) {
       return ((std::size_t{r[0]} << 24) | (std::size_t{r[1]} << 16) | (std::size_t{r[2]} << 8) |
               std::size_t{r[3]}) +
              4;
     }},
}};

void CheckShortAnswersCarryNoStaleBytes(transport::Transport& t) {
  for (const ShortAnswer& a : kShortAnswers) {
    // A 32 KiB WRITE BUFFER of A5h: the drive refuses it, after the kernel took the data.
    transport::PrepareCommand(t);
    t.CommandRequest.SRB_Flags = aspi::SRB_DIR_OUT;
    t.CommandRequest.SRB_BufLen = 32 * 1024;
    t.CommandRequest.SRB_CDBLen = 10;
    const std::array<std::uint8_t, 10> fill = {0x3B, 0x02, 0, 0, 0, 0, 0x00, 0x80, 0x00, 0};
    std::copy(fill.begin(), fill.end(), t.CommandRequest.CDBByte);
    std::fill(t.DataBuffer.begin(), t.DataBuffer.begin() + 32 * 1024, std::uint8_t{0xA5});
    transport::ExecuteCommand(t, 0);

    transport::PrepareCommand(t);
    t.CommandRequest.SRB_Flags = aspi::SRB_DIR_IN;
    t.CommandRequest.SRB_BufLen = a.asked;
    t.CommandRequest.SRB_CDBLen = a.cdbLength;
    std::copy(a.cdb.begin(), a.cdb.begin() + a.cdbLength, t.CommandRequest.CDBByte);
    const bool answered = transport::ExecuteCommand(t, 0);
    const std::size_t length =
        answered ? std::min<std::size_t>(a.answered(t.DataBuffer.data()), a.asked) : 0;
    const auto past = t.DataBuffer.begin() + static_cast<std::ptrdiff_t>(length);
    const auto end = t.DataBuffer.begin() + static_cast<std::ptrdiff_t>(a.asked);
    const auto stale = std::count_if(past, end, [](std::uint8_t b) { return b != 0; });
    Check(answered && length < a.asked && stale == 0,
          std::string(a.name) +
              " answered short after a 32 KiB data-out: every byte past the "
              "answer is zero",
          answered ? std::to_string(length) + " bytes answered, " + std::to_string(stale) +
                         " of the " + std::to_string(a.asked - length) + " past them not zero"
                   : SenseText(t));
  }
}

// INQUIRY asking 255 bytes, read twice with the staging bytes set to 00h and then FFh, as the
// program reads what it sends back to a drive: libata has no residual, so where the answer
// ends only the fill shows it. The answer's own bytes agree; every byte past it differs.
void CheckTwoFillRead(transport::Transport& t) {
  constexpr std::uint32_t kAsked = 255;
  std::array<std::array<std::uint8_t, kAsked>, 2> reads{};
  std::array<bool, 2> answered{};
  std::array<bool, 2> flagged{};
  const std::array<std::uint8_t, 2> fills = {0x00, 0xFF};
  for (std::size_t i = 0; i < reads.size(); ++i) {
    transport::PrepareCommand(t);
    t.CommandRequest.SRB_Flags = aspi::SRB_DIR_IN;
    t.CommandRequest.SRB_BufLen = kAsked;
    t.CommandRequest.SRB_CDBLen = 6;
    const std::array<std::uint8_t, 6> cdb = {0x12, 0, 0, 0, kAsked, 0};
    std::copy(cdb.begin(), cdb.end(), t.CommandRequest.CDBByte);
    t.DataInFill = fills[i];
    answered[i] = transport::ExecuteCommand(t, 0);
    flagged[i] = t.ShortRead;
    std::copy_n(t.DataBuffer.begin(), kAsked, reads[i].begin());
  }
  t.DataInFill = 0x00;
  const std::size_t length = std::min<std::size_t>(std::size_t{reads[0][4]} + 5, kAsked);
  std::size_t agree = 0;
  std::size_t differ = 0;
  for (std::size_t b = 0; b < kAsked; ++b) {
    const bool same = reads[0][b] == reads[1][b];
    agree += b < length && same;
    differ += b >= length && !same && reads[0][b] == 0x00 && reads[1][b] == 0xFF;
  }
  Check(
      answered[0] && answered[1] && length < kAsked && agree == length && differ == kAsked - length,
      "INQUIRY of 255 bytes read with fills 00h and FFh: the answer's bytes agree, every byte "
      "past them shows its fill",
      std::to_string(length) + " bytes answered, " + std::to_string(agree) + " of them agree, " +
          std::to_string(differ) + " of the " + std::to_string(kAsked - length) +
          " past them differ; flagged short: " + (flagged[0] ? "yes" : "no") + "/" +
          (flagged[1] ? "yes" : "no"));
}

// The vendor field of a fresh INQUIRY; empty when it is not answered.
std::string ReinquiredVendor(transport::Transport& t) {
  const std::optional<commands::InquiryReply> inquiry = commands::Inquiry(t, 0, 36);
  return inquiry ? std::string(inquiry->Identification().substr(0, 8)) : std::string();
}

void CheckCommands(transport::Transport& t, bool medium) {
  const bool loaded = transport::LoadAspi(t);
  Check(loaded, "the manager loads from beside the program and discovery succeeds");
  if (!loaded) {
    return;
  }
  const std::uint32_t support = t.GetASPI32SupportInfo();
  Check((support & 0xFF) == 1 && ((support >> 8) & 0xFF) == aspi::SS_COMP,
        "one adapter, manager ready", "support information " + std::to_string(support));

  aspi::SRB_GDEVBlock scan{};
  scan.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
  const std::uint32_t scanned = t.SendASPI32Command(&scan);
  Check(scanned == aspi::SS_COMP && scan.SRB_DeviceType == aspi::DTYPE_CDROM,
        "adapter 0 target 0 is a CD-ROM (type 5)", "type " + std::to_string(scan.SRB_DeviceType));
  Check(t.DeviceCount == 1 && t.DeviceTable[0] == 0, "discovery lists the one CD-ROM",
        std::to_string(t.DeviceCount) + " devices");

  const std::optional<commands::InquiryReply> inquiry = commands::Inquiry(t, 0, 36);
  const std::string identification(inquiry ? inquiry->Identification() : "");
  const std::string vendor = identification.substr(0, 8);
  const std::string product =
      identification.substr(std::min<std::size_t>(8, identification.size()), 16);
  Check(vendor == "QEMU    " && product == "QEMU DVD-ROM    ",
        "INQUIRY: vendor \"QEMU\", product \"QEMU DVD-ROM\"", vendor + "|" + product);

  if (medium) {
    // A freshly inserted medium may first be reported as a unit attention.
    bool ready = commands::TestUnitReady(t, 0).Answered();
    for (int tries = 0; !ready && (t.SenseCopy[2] & 0x0F) == 0x06 && tries < 5; ++tries) {
      ready = commands::TestUnitReady(t, 0).Answered();
    }
    Check(ready, "TEST UNIT READY passes with a medium", ready ? "" : SenseText(t));
  } else {
    const bool ready = commands::TestUnitReady(t, 0).Answered();
    Check(!ready && SenseIs(t, 0x02, 0x3A, 0x00),
          "TEST UNIT READY fails without medium, sense 2/3A/00", SenseText(t));
  }

  Check(commands::StartStopUnit(t, 0, 0, 0).Answered(), "START STOP UNIT (0, 0) passes",
        SenseText(t));
  Check(commands::PreventAllowMediumRemoval(t, 0).Answered(), "PREVENT MEDIUM REMOVAL passes",
        SenseText(t));

  const bool info = commands::ReadDriveInfo(t, 0).has_value();
  Check(!info && SenseIs(t, 0x05, 0x20, 0x00),
        "the F3h drive-information command fails with sense 5/20/00", SenseText(t));

  // Too short for its group: the ATA layer fails it with a host status and a good status
  // byte, which must not read as success.
  transport::PrepareCommand(t);
  t.CommandRequest.SRB_CDBLen = 6;
  t.CommandRequest.SRB_Flags = aspi::SRB_DIR_IN;
  t.CommandRequest.SRB_BufLen = 84;
  t.CommandRequest.CDBByte[0] = 0xF3;
  t.CommandRequest.CDBByte[1] = 0x0E;
  t.CommandRequest.CDBByte[2] = 0x02;
  const bool shortBlock = transport::ExecuteCommand(t, 0);
  Check(!shortBlock && t.CommandRequest.SRB_HaStat != 0 && t.CommandRequest.SRB_TargStat == 0,
        "a 6-byte F3h command block fails as an adapter error, not as success",
        "host status " + Hex(t.CommandRequest.SRB_HaStat) + ", target status " +
            Hex(t.CommandRequest.SRB_TargStat));

  CheckShortAnswersCarryNoStaleBytes(t);
  CheckTwoFillRead(t);

  // The manager keeps the old node open; the kernel gives the drive a new one. The first
  // command finds the old node gone: it fails once, as a bus reset, and is not sent again.
  // The next one goes to the new node.
  bool reprobed = false;
  const std::string nodes = Reprobe(reprobed);
  std::printf("re-probe: %s\n", nodes.c_str());
  const bool failedOnce = !commands::TestUnitReady(t, 0) && t.CommandRequest.SRB_HaStat == 0x0E;
  const std::string failure = "host status " + Hex(t.CommandRequest.SRB_HaStat);
  Check(reprobed && failedOnce && ReinquiredVendor(t) == "QEMU    ",
        "after the kernel probed the drive again under a new node, the first command fails "
        "once and INQUIRY then reaches it",
        nodes + ", first command: " + failure);

  drive_benchmark::Run(t, kBenchCommands);
  transport::ReleaseAspi(t);
}

// The program's own start-up on this manager: a system without a VYK drive shows nothing
// and offers nothing, and the watchdog ends it.
void CheckStartup() {
  ui::headless::HeadlessWidgetSet headless;
  // A box that should not come is recorded and answered so that the run ends: No to a
  // question, OK to anything else.
  headless.SetAnswerProvider([](const ui::MessageBoxRequest& request) {
    return ui::headless::ScriptedAnswer{
        request.buttons == ui::MessageButtons::kOk ? ui::ModalResult::kOk : ui::ModalResult::kNo};
  });
  RealTimeWait widgets(headless);
  int exitCode = -1;
  try {
    exitCode = app::BrisoltMain(widgets, os::NativeServices(), image::EmbeddedImage());
  } catch (const std::exception& e) {
    Check(false, "the program's start-up runs to its end on this manager", e.what());
    return;
  }
  const auto& state = headless.FinalState();
  const auto list = state.find("cbDrv");
  const auto buttons = state.find("pCtrl");
  const bool found = list != state.end() && buttons != state.end();
  std::string shown = std::to_string(headless.Messages().size()) + " messages";
  if (!headless.Messages().empty()) {
    shown += ", first \"" + headless.Messages().front().request.text + "\"";
  }
  Check(exitCode == 0 && found && headless.Exceptions().empty(),
        "the program's start-up runs to its end on this manager");
  Check(headless.Messages().empty(), "start-up shows no prompt and no message", shown);
  Check(found && !list->second.visible && !buttons->second.visible,
        "start-up keeps the drive list and the buttons hidden");
  Check(found && list->second.items.size() == 1 &&
            list->second.items[0].starts_with("QEMU    QEMU DVD-ROM"),
        "start-up lists the CD-ROM by its identification",
        found && !list->second.items.empty() ? list->second.items[0] : "");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode != "--medium" && mode != "--empty") {
    std::fprintf(stderr, "usage: %s --medium | --empty\n", argv[0]);
    return 2;
  }
  std::printf("drive check: %s\n", mode == "--medium" ? "with a medium" : "without medium");

  test_support::RealClockPump pump;
  auto t = std::make_unique<transport::Transport>();
  t->os = &os::NativeServices();
  t->pump = &pump;
  CheckCommands(*t, mode == "--medium");
  CheckStartup();

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
