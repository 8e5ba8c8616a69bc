/*
 * Times one SCSI command sent through the transport's manager against the same command sent
 * straight to the first CD-ROM's generic node with the SG_IO ioctl. Run finds and opens that node,
 * passes over commands whose transfer or command block does not fit, and hands each remaining one
 * to Measure. Measure runs warm-up rounds and then kRounds timed rounds, in which each side sends
 * perRound commands through TimeRun and the side that goes first alternates. It keeps one
 * raw/manager time ratio per timed round and prints their median, their range and both rates. A
 * command left unanswered on either side ends that command's measurement early.
 */
#include "tests/aspi/sg/drive_benchmark.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "aspi/abi.h"
#include "aspi/sg/sysfs.h"

namespace drive_benchmark {
namespace {

using Clock = std::chrono::steady_clock;

// Odd, so that ratios[kRounds / 2] is the true middle value: with 15 rounds it is index 7, with
// seven ratios below it and seven above.
constexpr int kRounds = 15;
constexpr int kWarmUpRounds = 2;
// ThroughManager sets SRB_BufLen to c.length, and Run admits lengths up to kMaxLength, so the
// transport's buffer must hold the longest one.
static_assert(kMaxLength <= transport::kDataBufferSize);

// Raw returns an Outcome with both fields false when the ioctl itself fails.
struct Outcome {
  bool completed = false;  // an answer came, whatever it was
  bool good = false;       // the drive took the command
};

// All 12 bytes of c.cdb are copied whatever cdbLength is. A data-out sends whatever the
// transport's data buffer already holds.
Outcome ThroughManager(transport::Transport& t, const Command& c) {
  transport::PrepareCommand(t);
  t.CommandRequest.SRB_CDBLen = c.cdbLength;
  t.CommandRequest.SRB_Flags = c.dataOut ? aspi::SRB_DIR_OUT : aspi::SRB_DIR_IN;
  t.CommandRequest.SRB_BufLen = c.length;
  std::copy(c.cdb.begin(), c.cdb.end(), t.CommandRequest.CDBByte);
  const bool good = transport::ExecuteCommand(t, 0);
  // A check condition is an answer too; a lost or refused request is not.
  const bool answered = good || t.CommandRequest.SRB_Status == aspi::SS_ERR;
  return {answered, good};
}

// The CDB is copied into a local array because sg_io_hdr_t takes a non-const pointer and c is
// const. The sense bytes are collected but never read. The timeout is in milliseconds, so the
// limit is 60 s.
Outcome Raw(int fd, const Command& c, std::array<std::uint8_t, kMaxLength>& data) {
  std::array<std::uint8_t, 12> cdb = c.cdb;
  std::array<std::uint8_t, 18> sense{};
  sg_io_hdr_t header{};
  header.interface_id = 'S';
  header.dxfer_direction = c.dataOut ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV;
  header.cmd_len = c.cdbLength;
  header.cmdp = cdb.data();
  header.dxfer_len = c.length;
  header.dxferp = data.data();
  header.mx_sb_len = static_cast<unsigned char>(sense.size());
  header.sbp = sense.data();
  header.timeout = 60'000;
  if (::ioctl(fd, SG_IO, &header) != 0)
    return {};
  // Good only when the SCSI status, the host status and the driver status are all zero.
  return {true, header.status == 0 && header.host_status == 0 && header.driver_status == 0};
}

// Seconds for `count` commands; negative when one got no answer.
template <typename Send>
double TimeRun(int count, Send send, bool& allGood) {
  // The clock covers every send in the loop. A value of -1 comes back on the first unanswered
  // command. allGood is never reset, so a failure in a warm-up round also counts against it.
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const Outcome outcome = send();
    if (!outcome.completed)
      return -1.0;
    allGood = allGood && outcome.good;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string CdRomNode() {
  for (const aspi::sg::GenericNode& n : aspi::sg::EnumerateGenericNodes("/sys")) {
    if (n.type == aspi::DTYPE_CDROM)
      return "/dev/sg" + std::to_string(n.number);
  }
  return {};
}

void Measure(transport::Transport& t, int fd, const std::string& node, const Command& c) {
  // One static buffer serves every call and every command. A data-out sends whatever an earlier
  // data-in left in it, or zeros at first.
  static std::array<std::uint8_t, kMaxLength> rawData{};
  bool managerGood = true;
  bool rawGood = true;
  std::array<double, kRounds> ratios{};
  double managerSeconds = 0;
  double rawSeconds = 0;
  // round runs from -2 to 14. The two negative rounds run both sides but record nothing.
  for (int round = -kWarmUpRounds; round < kRounds; ++round) {
    double managerTime = 0;
    double rawTime = 0;
    auto manager = [&] {
      managerTime = TimeRun(
          c.perRound, [&] { return ThroughManager(t, c); }, managerGood);
    };
    auto raw = [&] {
      rawTime = TimeRun(
          c.perRound, [&] { return Raw(fd, c, rawData); }, rawGood);
    };
    // In C++, -1 % 2 is -1, so round -2 runs the manager first and round -1 runs raw first. After
    // that the order alternates, which splits any first-mover effect evenly between the two sides.
    if (round % 2 == 0) {
      manager();
      raw();
    } else {
      raw();
      manager();
    }
    // TimeRun gives -1 on a lost answer, and a zero time is rejected here as well.
    if (managerTime <= 0 || rawTime <= 0) {
      std::printf("benchmark: %s: a command got no answer (%s)\n", c.name,
                  managerTime <= 0 ? "through the manager" : "raw");
      return;
    }
    if (round < 0)
      continue;  // warm-up
    // Same count both ways: the rate ratio is the inverse time ratio.
    ratios[static_cast<std::size_t>(round)] = rawTime / managerTime;
    // Only timed rounds add to these totals, so both rates divide the same command count.
    managerSeconds += managerTime;
    rawSeconds += rawTime;
  }
  std::sort(ratios.begin(), ratios.end());
  // For example, a perRound of 100 gives 1500 commands per side.
  const double commands = static_cast<double>(kRounds) * c.perRound;
  std::printf(
      "benchmark: %s, %d interleaved rounds of %d commands on %s: manager/raw median %.2f "
      "(range %.2f to %.2f); manager %.0f/s, raw %.0f/s; the drive %s\n",
      c.name, kRounds, c.perRound, node.c_str(), ratios[kRounds / 2], ratios.front(), ratios.back(),
      commands / managerSeconds, commands / rawSeconds,
      managerGood && rawGood ? "took every command" : "failed them (check condition)");
}

}  // namespace

void Run(transport::Transport& t, std::span<const Command> commands) {
  const std::string node = CdRomNode();
  // A single fd < 0 test covers both failures: no CD-ROM node was found, or the open failed.
  const int fd = node.empty() ? -1 : ::open(node.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    std::printf("benchmark: no generic node of the CD-ROM to compare with\n");
    return;
  }
  for (const Command& c : commands) {
    // A cdbLength over 12 would describe more bytes than cdb holds. Such a command is reported and
    // skipped, and the rest still run.
    if (c.length > kMaxLength || c.cdbLength > c.cdb.size()) {
      std::printf("benchmark: %s: its transfer or block does not fit the benchmark\n", c.name);
      continue;
    }
    Measure(t, fd, node, c);
  }
  ::close(fd);
}

}  // namespace drive_benchmark
