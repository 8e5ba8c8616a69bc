/*
 * Checks the simulator's bus configuration reader. ParseConfig turns lines of text into a
 * BusConfig of per-adapter target counts, placed drives and faults, or into an error that names
 * the file, the line and the reason. BuildBus then turns an accepted BusConfig into a Bus that can
 * be asked for devices. The remaining tests tie command kinds to scsi::kCommands, check the limit
 * on what all drives together hold, the error for a file that cannot be opened, the default
 * configuration's drive, and that the last fenced example of the simulator's README still parses.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aspi/sim/config.h"
#include "aspi/sim/drive.h"
#include "aspi/sim/kind.h"
#include "scsi/commands.h"

namespace {

using namespace aspi::sim;

TEST(Config, DescribesAWholeBus) {
  // Whitespace-only lines and lines starting with # are skipped, and a trailing # comment is
  // dropped, as the cd line shows. A quoted value keeps its trailing space. Entries keep line
  // order, so drives[i] and faults[i] follow the order of their lines.
  const ConfigResult result = ParseConfig(
      "# two adapters\n"
      "adapter 0 targets=0\n"
      "adapter 1 targets=4\n"
      "disk 0:0\n"
      "vyk 1:0 vendor=VYK product=\"CD-RW DU-7 \" revision=EU02 model=E flash=128K\n"
      "        \n"
      "vyk 1:1 region-offset=0x1F000 block-length=0x100 region=- region-pairs=41BE00FF00FF\n"
      "vyk 1:2 medium=present latency=2 programming=1500 unit-attention=3 becoming-ready=2\n"
      "cd 1:3 vendor=OTHER product=CDROM revision=1.00  # another maker\n"
      "fault 1:0 kind=write-buffer occurrence=3 sense=3/0C/00\n"
      "fault 1:2 kind=inquiry after-reset status=04\n"
      "fault 1:1 kind=commit occurrence=every never-complete\n"
      "fault 1:1 kind=vendor-block occurrence=2 and-later good-with=8\n"
      "fault 1:0 kind=write-buffer takes=0x100\n",
      "bus.conf");
  ASSERT_TRUE(result.ok) << result.error;
  const BusConfig& c = result.config;
  // adapter 0 targets=0 gives an adapter with no targets. The counts are kept by adapter index, so
  // the two adapter lines give {0, 4}.
  EXPECT_EQ(c.adapterTargets, (std::vector<std::uint8_t>{0, 4}));
  // Five drive lines give five drives: disk 0:0 at index 0, the three vyk lines at 1 to 3, and cd
  // 1:3 at 4.
  ASSERT_EQ(c.drives.size(), 5u);
  EXPECT_EQ(c.drives[0].drive.kind, DriveKind::Disk);
  const DriveConfig& e = c.drives[1].drive;
  EXPECT_EQ(e.identity.product, "CD-RW DU-7 ");
  EXPECT_EQ(e.identity.revision, "EU02");
  EXPECT_EQ(e.modelLetter, 'E');
  // K multiplies by 1024, so flash=128K is 128 × 1024 = 0x20000.
  EXPECT_EQ(e.flashSize, 0x20000u);
  const DriveConfig& r = c.drives[2].drive;
  // A 0x prefix reads a value as hexadecimal. region-pairs splits its 12 hexadecimal digits into
  // six bytes in order.
  EXPECT_EQ(r.regionAreaOffset, 0x1F000u);
  EXPECT_EQ(r.vendorBlockLength, 0x100);
  EXPECT_EQ(r.regionCharacter, '-');
  EXPECT_EQ(r.regionPairs, (std::array<std::uint8_t, 6>{0x41, 0xBE, 0x00, 0xFF, 0x00, 0xFF}));
  const DriveConfig& t = c.drives[3].drive;
  EXPECT_TRUE(t.mediumPresent);
  EXPECT_EQ(t.latencyMs, 2u);
  EXPECT_EQ(t.programmingMs, 1500u);
  EXPECT_EQ(t.unitAttentionCommands, 3u);
  EXPECT_EQ(t.becomingReadyTries, 2u);
  EXPECT_EQ(c.drives[4].drive.kind, DriveKind::OtherCd);
  // Faults are kept in line order. faults[0] is the write-buffer line: its kind name maps to
  // WriteBufferChunk, sense=3/0C/00 splits into key, ASC and ASCQ, and its address 1:0 gives
  // adapter 1 and target 0.
  ASSERT_EQ(c.faults.size(), 5u);
  EXPECT_EQ(c.faults[0].kind, CommandKind::WriteBufferChunk);
  EXPECT_EQ(c.faults[0].occurrence, 3u);
  EXPECT_EQ(c.faults[0].sense, (Sense{3, 0x0C, 0}));
  EXPECT_EQ(c.faults[0].adapter, 1);
  EXPECT_EQ(c.faults[0].target, 0);
  EXPECT_TRUE(c.faults[1].sinceReset);
  EXPECT_EQ(c.faults[1].action, FaultAction::Status);
  // occurrence=every is stored as 0, and never-complete alone selects the action. andLater stays
  // false unless and-later is given.
  EXPECT_EQ(c.faults[2].occurrence, 0u);
  EXPECT_EQ(c.faults[2].action, FaultAction::NeverComplete);
  EXPECT_FALSE(c.faults[2].andLater);
  // good-with=8 chooses a short data-in of 8 bytes. takes=0x100 on the last line chooses a partial
  // data-out of 0x100 bytes.
  EXPECT_EQ(c.faults[3].action, FaultAction::ShortDataIn);
  EXPECT_EQ(c.faults[3].dataInBytes, 8u);
  EXPECT_EQ(c.faults[3].occurrence, 2u);
  EXPECT_TRUE(c.faults[3].andLater);
  EXPECT_EQ(c.faults[4].action, FaultAction::PartialDataOut);
  EXPECT_EQ(c.faults[4].dataOutBytes, 0x100u);

  // BuildBus makes one adapter per adapterTargets entry. Adapter 1 has four targets, 0 to 3, so
  // 1:4 holds nothing and DeviceAt returns nullptr. The disk and the cd report their own
  // peripheral types.
  const Bus bus = BuildBus(c);
  EXPECT_EQ(bus.AdapterCount(), 2u);
  EXPECT_EQ(bus.DeviceAt(0, 0)->Type(), aspi::DTYPE_DASD);
  EXPECT_EQ(bus.DeviceAt(1, 3)->Type(), aspi::DTYPE_CDROM);
  EXPECT_EQ(bus.DeviceAt(1, 4), nullptr);
}

// A kind's name is the one the trace prints and a fault line gives: each command of the list
// is recognised by its own block and named back to itself; any other block is "other".
TEST(CommandKinds, FollowTheCommandList) {
  // Each row gives a block, a command and a name. The loop checks that all three map onto each
  // other both ways, so a row added to the list is covered without touching this test.
  for (const scsi::CommandRow& row : scsi::kCommands) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(KindOf(row.block), CommandKind(row.command));
    EXPECT_STREQ(KindName(row.command), row.name);
    EXPECT_EQ(KindByName(row.name), CommandKind(row.command));
  }
  // Any and Other stand for no command of the list, yet their names still map back to them.
  for (const CommandKind kind : {CommandKind::Any, CommandKind::Other}) {
    EXPECT_EQ(KindByName(KindName(kind)), kind);
    EXPECT_FALSE(kind.command().has_value());
  }
  // A name outside the list gives no kind, rather than Other.
  EXPECT_FALSE(KindByName("read-capacity").has_value());

  // Blocks that must fall to Other: an empty block, standard opcodes absent from the list, and F3h
  // blocks whose bytes name no known function. Failures print the block's size, since the blocks
  // have no names.
  const std::vector<std::vector<std::uint8_t>> notOurs = {
      {},
      {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // READ CAPACITY, as a kernel probes
      {0x03, 0, 0, 0, 18, 0},             // REQUEST SENSE
      {0xF3, 0x0F},                       // too short to name its function
      {0xF3, 0x0F, 0x99},                 // a function the family does not have
      {0xF3, 0x02, 0x0E},                 // sub-code and function swapped
  };
  for (const auto& block : notOurs) {
    EXPECT_EQ(KindOf(block), CommandKind::Other) << block.size();
  }
}

// A drive at 2:5 with no adapter lines brings adapters 0, 1 and 2 into being, each with 8 targets.
TEST(Config, AdaptersUpToTheHighestAddressExist) {
  const ConfigResult result = ParseConfig("cd 2:5\n", "x");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.config.adapterTargets, (std::vector<std::uint8_t>{8, 8, 8}));
}

struct BadLine {
  const char* text;
  const char* error;
};

class BadConfig : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadConfig, IsRefusedWithFileLineAndReason) {
  const std::string text = std::string("vyk 0:7\n") + GetParam().text + "\nadapter 0\n";
  const ConfigResult result = ParseConfig(text, "/tmp/bus.conf");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, std::string("/tmp/bus.conf:2: ") + GetParam().error);
  EXPECT_TRUE(result.config.drives.empty());
}

// Each case pairs a line with the exact message that follows the "file:line: " prefix. The numeric
// cases sit on the edges: 0:16 and 16:0 are one past 15, flash=0 and 17M fall outside 1 to 16M,
// block-length=0x10000 is one past 0xFFFF, and a twenty-digit flash value, too large for 64 bits,
// gets the same message as any other bad size.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadConfig,
    ::testing::Values(
        BadLine{"drive 0:0", "unknown entry 'drive' (expected adapter, vyk, cd, disk or fault)"},
        BadLine{"vyk 0:16", "vyk needs an address adapter:target (0..15:0..15)"},
        BadLine{"vyk 16:0", "vyk needs an address adapter:target (0..15:0..15)"},
        BadLine{"vyk 0", "vyk needs an address adapter:target (0..15:0..15)"},
        BadLine{"vyk 0:7", "address 0:7 is already taken"},
        BadLine{"vyk 0:0 colour=red", "unknown key 'colour'"},
        BadLine{"vyk 0:0 model", "expected key=value, not 'model'"},
        BadLine{"vyk 0:0 revision=DU5", "revision must be 4 printable characters, not 'DU5'"},
        BadLine{"vyk 0:0 vendor=TOOLONGVENDOR",
                "vendor must be up to 8 printable characters, not 'TOOLONGVENDOR'"},
        BadLine{"vyk 0:0 product=\"CD", "unterminated quote"},
        BadLine{"vyk 0:0 flash=17M", "flash must be a size from 1 to 16M, not '17M'"},
        BadLine{"vyk 0:0 flash=0", "flash must be a size from 1 to 16M, not '0'"},
        BadLine{"vyk 0:0 flash=99999999999999999999",
                "flash must be a size from 1 to 16M, not '99999999999999999999'"},
        BadLine{"vyk 0:0 block-length=0x10000",
                "block-length must be a number up to 0xFFFF, not '0x10000'"},
        BadLine{"vyk 0:0 region-pairs=44BB00FF00F",
                "region-pairs must be 12 hexadecimal digits, not '44BB00FF00F'"},
        BadLine{"vyk 0:0 region-pairs=44BB00FF00GG",
                "region-pairs must be 12 hexadecimal digits, not '44BB00FF00GG'"},
        BadLine{"vyk 0:0 medium=maybe", "medium must be present or absent, not 'maybe'"},
        BadLine{"vyk 0:0 latency=-1", "latency must be milliseconds, not '-1'"},
        BadLine{"adapter 0 targets=256", "adapter takes only targets=<0..255>, not 'targets=256'"},
        BadLine{"adapter x", "adapter needs a number from 0 to 15"},
        BadLine{"fault 0:0 kind=inquiry",
                "fault needs sense=, status=, good-with=, takes= or never-complete"},
        BadLine{"fault 0:0 and-later",
                "fault needs sense=, status=, good-with=, takes= or never-complete"},
        BadLine{"fault 0:0 good-with=some", "good-with must be a byte count, not 'some'"},
        BadLine{"fault 0:0 takes=-1", "takes must be a byte count, not '-1'"},
        BadLine{"fault 0:0 kind=reboot sense=2/3A/00", "unknown command kind 'reboot'"},
        BadLine{"fault 0:0 sense=12/3A/00",
                "sense must be K/ASC/ASCQ in hexadecimal, not '12/3A/00'"},
        BadLine{"fault 0:0 sense=2/3A", "sense must be K/ASC/ASCQ in hexadecimal, not '2/3A'"},
        BadLine{"fault 0:0 status=00", "status must be a final ASPI status in hexadecimal"},
        BadLine{"fault 0:0 occurrence=often never-complete",
                "occurrence must be a number or every"},
        BadLine{"fault 0:0 colour=red never-complete", "unknown key 'colour'"},
        BadLine{"fault 0:0 kind never-complete", "expected key=value, not 'kind'"},
        BadLine{"fault 0:0 never-complete=yes", "unknown key 'never-complete'"}));

// Eight drives of 16 MiB take 256 MiB of flash and buffers; the line of a ninth is named.
TEST(Config, AllDrivesTogetherHoldAtMost256MiB) {
  std::string text;
  for (int target = 0; target < 8; ++target)
    text += "vyk 0:" + std::to_string(target) + " flash=16M\n";
  ASSERT_TRUE(ParseConfig(text, "bus.conf").ok);

  const ConfigResult result = ParseConfig(text + "disk 1:0 flash=1\n", "bus.conf");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error,
            "bus.conf:9: the drives so far hold more than 256 MiB of flash and buffers");
}

TEST(Config, MissingFileIsNamed) {
  // A file that cannot be opened gets an error naming its path, with no line number.
  const ConfigResult result = LoadConfigFile("/nonexistent/bus.conf");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "/nonexistent/bus.conf: cannot be opened");
}

TEST(Config, DefaultDrivePassesTheGateAndCarriesValidRegions) {
  // Builds a real Drive from the default configuration and reads its state. Byte 7 of vendor block
  // 7 must be none of the characters in the string, and bytes 122 to 127 must hold the region
  // pairs.
  const BusConfig config = DefaultBusConfig();
  ASSERT_EQ(config.drives.size(), 1u);
  const Drive drive(config.drives[0].drive);
  const auto& block = drive.state().block7;
  EXPECT_EQ(std::string("NnJjXx-").find(static_cast<char>(block[7])), std::string::npos);
  EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 122, block.begin() + 128),
            (std::vector<std::uint8_t>{0x44, 0xBB, 0x00, 0xFF, 0x00, 0xFF}));
  EXPECT_EQ(drive.config().modelLetter, 'D');
  EXPECT_EQ(drive.config().flashSize, 0x200000u);
  EXPECT_EQ(drive.config().vendorBlockLength, 128);
  EXPECT_EQ(drive.state().revision, "DU05");
  EXPECT_FALSE(drive.state().mediumPresent);
}

}  // namespace

namespace {

// The examples in the simulator's README must stay valid.
TEST(Config, ReadmeExamplesParse) {
  // BRISOLT_SIM_README is a macro naming the README's path.
  std::ifstream file(BRISOLT_SIM_README);
  ASSERT_TRUE(file);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The example is the last fenced block. close is the last ``` in the file and open is the ```
  // plus newline before it, so + 4 skips the opening fence and its newline. An opening fence with
  // a language tag after the backticks would not match "```\n".
  const std::size_t close = text.rfind("```");
  const std::size_t open = text.rfind("```\n", close - 1);
  ASSERT_NE(open, std::string::npos);
  const aspi::sim::ConfigResult result =
      aspi::sim::ParseConfig(text.substr(open + 4, close - open - 4), "README.md");
  ASSERT_TRUE(result.ok) << result.error;
  // The README's block places nine drives. Only the first seven model letters are checked, in
  // placement order.
  EXPECT_EQ(result.config.drives.size(), 9u);
  std::string letters;
  for (const auto& placed : result.config.drives) {
    letters += static_cast<char>(placed.drive.modelLetter);
  }
  EXPECT_EQ(letters.substr(0, 7), "ENMWUDH");
}

}  // namespace
