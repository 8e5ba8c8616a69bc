// The upload loop allocates nothing on the real window either: the bar's updates, the ticks
// waited between chunks and the message processing after each command are inside the count
// (counted_allocation.h, over the whole process: Qt's own calls of the C library's functions
// are counted too), on Qt's offscreen platform. The toolkit's own painting allocates
// inside Qt on every repaint (regions, pens, brushes), which no program can avoid; it is kept
// out by hiding the window before Update is clicked, so that every call into Qt stays in.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/entry.h"
#include "image/image.h"
#include "os/fake.h"
#include "qt_rig.h"
#include "tests/update/chunk_window.h"
#include "tests/update/scenario.h"
#include "ui/qt/qt_widget_set.h"

namespace {

TEST(QtAllocation, TheUploadLoopAllocatesNothingInTheWindow) {
  constexpr std::uint32_t kChunks = 5;  // the NSV group's loop, one tick after each chunk
  qt_testing::QtApp();
  tools::TestSlots imageSlots;
  const image::ImageState image = tools::MakeTestImageState(imageSlots, {.tag = "VU07"});
  aspi::sim::Bus bus;
  bus.AddAdapter();
  bus.Attach(0, 0, std::make_unique<aspi::sim::Drive>(scenario::VykDrive('V', "VU05")));
  aspi::sim::Manager manager(std::move(bus), aspi::sim::Completion::BeforeReturn);
  aspi::sim::InProcessLibrary library(manager);
  const aspi::sim::EntryPoints entries = chunk_window::Arm(library.entryPoints(), kChunks);
  os::FakeServices services;
  services.Register(
      services.programDirectory + "\\wnaspi32.dll",
      {{aspi::kGetSupportInfoName, reinterpret_cast<os::EntryPoint>(entries.getSupportInfo)},
       {aspi::kSendCommandName, reinterpret_cast<os::EntryPoint>(entries.sendCommand)}});

  ui::qt::QtWidgetSet ws;
  qt_testing::BoxAnswerer user({QMessageBox::Yes, QMessageBox::Ok});
  auto update = [&ws]() -> QWidget* {
    return ws.MainWindow() != nullptr ? ws.MainWindow()->findChild<QWidget*>("bbFlash") : nullptr;
  };
  qt_testing::WhenReady click(
      [&] {
        return update() != nullptr && update()->isVisible() && update()->isEnabled() &&
               qt_testing::OpenBox() == nullptr;
      },
      [&] {
        ws.MainWindow()->hide();
        qobject_cast<QPushButton*>(update())->click();
      });

  EXPECT_EQ(app::BrisoltMain(ws, services, image), 0);
  counted_allocation::counting = false;
  EXPECT_TRUE(click.done());
  EXPECT_EQ(user.seen().size(), 2u);
  EXPECT_EQ(chunk_window::chunksSeen, kChunks);
  EXPECT_EQ(counted_allocation::calls.load(), 0u);
  EXPECT_EQ(manager.bus().As<aspi::sim::Drive>(0, 0).state().revision, "VU07");
}

}  // namespace
