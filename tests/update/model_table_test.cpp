// The model family table as the start-up applies it: each letter's parameters, the 2 MiB
// families' flash-size check, image mode and length, and the two messages.
#include <gtest/gtest.h>

#include "aspi/sim/drive.h"
#include "aspi/sim/fault.h"
#include "tests/transport/rig.h"
#include "tools/test_image.h"
#include "update/model_families.h"
#include "update/workflow.h"

namespace update {
namespace {

// The window as a recorder of messages, quits and where the bar went (with how many commands
// the drive had received at that moment, when a manager is given).
class RecordingWindow final : public MainWindow {
 public:
  std::vector<Message> shown;
  int quits = 0;
  const aspi::sim::Manager* manager = nullptr;
  std::vector<std::pair<int, std::size_t>> positions;

  void AddDriveItem(const std::string&) override {}
  void SetDriveItem(int, const std::string&) override {}
  void SelectDriveItem(int) override {}
  int SelectedDriveItem() const override { return 0; }
  void ShowDriveList(bool) override {}
  void FocusDriveList() override {}
  void ShowButtons(bool) override {}
  void DisableButtons() override {}
  void SetProgressRange(int, int) override {}
  void SetPosition(int position) override {
    positions.emplace_back(position, manager ? manager->TraceEntries().size() : 0);
  }
  void SetWatchdog(bool) override {}
  void CloseWindow() override {}
  ui::ModalResult Show(Message m) override {
    shown.push_back(m);
    return ui::ModalResult::kOk;
  }
  void WaitTicks(std::int32_t) override {}
  void QuitApplication() override { ++quits; }
  void SetSystemMenuIcon(bool) override {}
  void BeginCriticalWork() override {}
  void EndCriticalWork() override {}
  bool EndRequested() override { return false; }
  std::uint64_t NowMs() override { return 0; }
};

struct TableCase {
  const char* name;
  std::uint8_t letter;
  std::uint32_t flashSize;
  bool signedImage;
  bool applied;
  UpdateParameters params;  // flashSize compared too
  std::uint8_t mode;
  std::vector<Message> shown;
  int quits;
};

void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.name;
}

class ModelTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(ModelTableTest, SetsTheUploadParameters) {
  const TableCase& c = GetParam();
  aspi::sim::DriveConfig drive;
  drive.flashSize = c.flashSize;
  aspi::sim::Bus bus;
  bus.AddAdapter();
  bus.Attach(0, 0, std::make_unique<aspi::sim::Drive>(drive));
  testing_support::Rig rig(std::move(bus));
  ASSERT_TRUE(transport::LoadAspi(*rig.t));

  tools::TestSlots slots;
  image::ImageState img =
      tools::MakeTestImageState(slots, tools::TestImageOptions{.isSigned = c.signedImage});
  // Start-up decodes the tag first: the flash size is judged for the image's model.
  image::DecodeVersionTag(img);
  StartupState startup;
  UpdateState update;
  RecordingWindow window;
  Workflow w{*rig.t, img, startup, update, window};

  EXPECT_EQ(ApplyModelTable(w, 0, c.letter), c.applied);
  const UploadPlan& plan = startup.Plan;
  EXPECT_EQ(plan.params.start, c.params.start);
  EXPECT_EQ(plan.params.total, c.params.total);
  EXPECT_EQ(plan.params.chunk, c.params.chunk);
  EXPECT_EQ(plan.params.flashSize, c.params.flashSize);
  EXPECT_EQ(plan.imageMode, c.mode);
  EXPECT_EQ(window.shown, c.shown);
  EXPECT_EQ(window.quits, c.quits);
}

constexpr std::uint32_t kMiB2 = 0x200000;

INSTANTIATE_TEST_SUITE_P(
    EveryRow, ModelTableTest,
    ::testing::Values(
        TableCase{"E", 'E', kMiB2, true, true, {0x1000, 0x20000, 0xF800, 0}, 1, {}, 0},
        TableCase{"V", 'V', kMiB2, true, true, {0x2000, 0x40000, 0xF800, 0}, 1, {}, 0},
        TableCase{"S", 'S', kMiB2, true, true, {0x2000, 0x40000, 0xF800, 0}, 1, {}, 0},
        TableCase{"M", 'M', kMiB2, true, true, {0, 0x20000, 0x80, 0}, 1, {}, 0},
        TableCase{"C", 'C', kMiB2, true, true, {0, 0x10000, 0x80, 0}, 1, {}, 0},
        TableCase{"R", 'R', kMiB2, true, true, {0, 0x80000, 0x8000, 0}, 1, {}, 0},
        TableCase{"H", 'H', kMiB2, true, true, {0, 0x100000, 0x8000, 0}, 1, {}, 0},
        TableCase{"DSigned", 'D', kMiB2, true, true, {0, 0xC3D7F, 0x8000, kMiB2}, 2, {}, 0},
        TableCase{"DUnsigned", 'D', kMiB2, false, true, {0, 0xC3D7F, 0x8000, kMiB2}, 1, {}, 0},
        TableCase{"BOneMiB",
                  'B',
                  0x100000,
                  true,
                  false,
                  {0, 0, 0, 0x100000},
                  1,
                  {Message::kIncompatible},
                  1},
        TableCase{"LFourMiB",
                  'L',
                  0x400000,
                  true,
                  false,
                  {0, 0, 0, 0x400000},
                  1,
                  {Message::kIncompatible},
                  1},
        TableCase{"LowerCaseD", 'd', kMiB2, true, false, {}, 1, {Message::kUnsupportedModel}, 0},
        TableCase{"NoRow", 'Z', kMiB2, true, false, {}, 1, {Message::kUnsupportedModel}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelTableTest, TheFixedRowsEndExactlyAtTheirTotal) {
  for (char letter : std::string("ENSVMFWCUAGRJH")) {
    const ModelFamily* f = FindModelFamily(static_cast<std::uint8_t>(letter));
    ASSERT_NE(f, nullptr) << letter;
    const UpdateParameters& p = f->parameters;
    EXPECT_EQ(p.start + (p.total / p.chunk) * p.chunk, p.total) << letter;
  }
}

TEST(ModelTableTest, OnlyTheListedLettersSkipTheRegionCheckAndOnlyInImageModeOne) {
  for (char letter : std::string("CWEMFNS")) {
    EXPECT_FALSE(RegionCheckApplies(static_cast<std::uint8_t>(letter), 1)) << letter;
    EXPECT_TRUE(RegionCheckApplies(static_cast<std::uint8_t>(letter), 2)) << letter;
  }
  // V shares its parameters with N and S, not their rule; a letter of no row is checked.
  for (char letter : std::string("VUAGRJBDLHQe") + '\0') {
    EXPECT_TRUE(RegionCheckApplies(static_cast<std::uint8_t>(letter), 1)) << +letter;
    EXPECT_TRUE(RegionCheckApplies(static_cast<std::uint8_t>(letter), 2)) << +letter;
  }
}

// Parameters stay from an earlier drive when the drive prepared after it names a letter of no
// row: no family's steps fit that drive, so nothing is sent to it.
TEST(ModelTableTest, ADriveWhoseLetterHasNoRowIsSentNothingWhateverTheParameters) {
  aspi::sim::Bus bus;
  bus.AddAdapter();
  bus.Attach(0, 0, std::make_unique<aspi::sim::Drive>(aspi::sim::DriveConfig{}));
  testing_support::Rig rig(std::move(bus));
  ASSERT_TRUE(transport::LoadAspi(*rig.t));
  tools::TestSlots slots;
  image::ImageState img = tools::MakeTestImageState(slots, tools::TestImageOptions{.tag = "QU07"});
  StartupState startup;
  startup.Plan.params = {0x1000, 0x20000, 0xF800, 0};
  startup.ModelLetter = 'Q';
  UpdateState update;
  RecordingWindow window;
  Workflow w{*rig.t, img, startup, update, window};

  EXPECT_FALSE(UploadImage(w, 0));
  EXPECT_EQ(window.shown, std::vector<Message>{Message::kUnsupportedModel});
  EXPECT_EQ(window.quits, 1);
  EXPECT_TRUE(rig.manager.TraceEntries().empty());
}

// The bar stands at 45 while the drive commits: moved there before the command leaves, and left
// there whether the drive takes it or not.
TEST(UploadTest, TheCommitLeavesWithTheBarAtFortyFiveWhateverTheAnswer) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "taken");
    aspi::sim::DriveConfig config;
    config.modelLetter = 'U';
    aspi::sim::Bus bus;
    bus.AddAdapter();
    bus.Attach(0, 0, std::make_unique<aspi::sim::Drive>(config));
    testing_support::Rig rig(std::move(bus));
    if (refused) {
      rig.manager.AddFault(aspi::sim::FailWithSense(aspi::sim::CommandKind::CommitFlash, 1,
                                                    aspi::sim::sense::kInvalidFieldInCdb));
    }
    ASSERT_TRUE(transport::LoadAspi(*rig.t));
    tools::TestSlots slots;
    const image::ImageState img = tools::MakeTestImageState(slots, {});
    StartupState startup;
    startup.ModelLetter = 'U';
    startup.Plan.params = FindModelFamily('U')->parameters;
    UpdateState update;
    RecordingWindow window;
    window.manager = &rig.manager;
    Workflow w{*rig.t, img, startup, update, window};

    EXPECT_TRUE(UploadImage(w, 0));

    const auto trace = rig.manager.TraceEntries();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().kind, aspi::sim::CommandKind::CommitFlash);
    ASSERT_FALSE(window.positions.empty());
    // The last move: to 45, with every command but the commit already sent.
    EXPECT_EQ(window.positions.back(), std::make_pair(45, trace.size() - 1));
    EXPECT_EQ(update.CommitUnconfirmed, refused);
  }
}

}  // namespace
}  // namespace update
