// The whole program on the headless widget set and the simulated bus, from start to exit:
// build a bus and an image, script the user, run, then read what the user saw and what each
// drive holds.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "aspi/sim/drive.h"
#include "aspi/sim/inprocess.h"
#include "aspi/sim/manager.h"
#include "image/header.h"
#include "os/fake.h"
#include "tools/test_image.h"
#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/headless/headless.h"
#include "update/messages.h"

namespace scenario {

using aspi::sim::CommandKind;
using aspi::sim::DriveConfig;
using aspi::sim::DriveKind;
using ui::ModalResult;
using update::Message;

// The simulator moves the widget set's virtual clock by each command's time.
class ClockBridge final : public aspi::sim::Clock {
 public:
  explicit ClockBridge(ui::headless::HeadlessWidgetSet& ws) : ws_(ws) {}
  std::uint64_t NowMs() override { return ws_.Now(); }
  void Advance(std::uint64_t ms) override { ws_.Advance(ms); }

 private:
  ui::headless::HeadlessWidgetSet& ws_;
};

// One of the maker's drives of a model family, one revision behind the default tag, with
// the region identifiers of the test images in both places they can be looked up.
inline DriveConfig VykDrive(char letter, const char* revision) {
  DriveConfig d;
  d.identity = {"VYK", "CD-RW CRX4", revision};
  d.modelLetter = static_cast<std::uint8_t>(letter);
  d.regionAreaOffset = tools::kRegionAreaOffset;
  return d;
}

inline DriveConfig OtherMakersDrive() {
  DriveConfig d;
  d.kind = DriveKind::OtherCd;
  d.identity = {"OTHERCO", "DVD-ROM 16X", "1.02"};
  return d;
}

inline DriveConfig HardDisk() {
  DriveConfig d;
  d.kind = DriveKind::Disk;
  d.identity = {"DISKCO", "FIXED DISK", "0001"};
  return d;
}

// The list text of a drive: vendor, product and revision padded as INQUIRY pads them.
inline std::string ListText(const DriveConfig& d, const std::string& revision) {
  auto pad = [](std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
  };
  return pad(d.identity.vendor, 8) + pad(d.identity.product, 16) + pad(revision, 4);
}

struct Shown {
  Message message;
  ModalResult answer;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// The two messages most scenarios show: the rights question answered Yes, and the success
// message answered OK.
inline const Shown kPromptYes{Message::kRightsPrompt, ModalResult::kYes};
inline const Shown kCompleted{Message::kCompleted, ModalResult::kOk};

// Region pairs of a drive sold in another region than the synthetic image's.
inline constexpr std::array<std::uint8_t, 6> kOtherRegion{0x45, 0xBA, 0x00, 0xFF, 0x00, 0xFF};

class Scenario {
 public:
  explicit Scenario(tools::TestImageOptions image = {})
      : image_(tools::MakeTestImageState(slots_, image)) {}

  // ---- the bus
  Scenario& Drive(std::uint8_t adapter, std::uint8_t target, const DriveConfig& config) {
    while (bus_.AdapterCount() <= adapter)
      bus_.AddAdapter();
    bus_.Attach(adapter, target, std::make_unique<aspi::sim::Drive>(config));
    return *this;
  }
  Scenario& Fault(const aspi::sim::Fault& fault) {
    faults_.push_back(fault);
    return *this;
  }

  // ---- the user
  Scenario& Answer(ModalResult result, std::uint64_t thinkMs = 0) {
    ws.Answer(result, thinkMs);
    return *this;
  }
  Scenario& ClickUpdateAt(std::uint64_t ms = 1'000) {
    ws.At(ms, [this] { ws.Find<ui::TButton>("bbFlash").UserClick(); });
    return *this;
  }
  // Replaces the manager's entry points as the program will see them (to observe every call).
  Scenario& WrapEntryPoints(
      std::function<aspi::sim::EntryPoints(const aspi::sim::EntryPoints&)> wrap) {
    wrap_ = std::move(wrap);
    return *this;
  }
  Scenario& At(std::uint64_t ms, std::function<void()> action) {
    ws.At(ms, std::move(action));
    return *this;
  }

  // Runs the program from its start to its exit and returns the exit code.
  int Run() {
    manager_ =
        std::make_unique<aspi::sim::Manager>(std::move(bus_), aspi::sim::Completion::BeforeReturn);
    manager_->SetClock(&clock_);
    for (const auto& f : faults_)
      manager_->AddFault(f);
    library_ = std::make_unique<aspi::sim::InProcessLibrary>(*manager_);
    const aspi::sim::EntryPoints entries =
        wrap_ ? wrap_(library_->entryPoints()) : library_->entryPoints();
    os.Register(
        os.programDirectory + "\\wnaspi32.dll",
        {{aspi::kGetSupportInfoName, reinterpret_cast<os::EntryPoint>(entries.getSupportInfo)},
         {aspi::kSendCommandName, reinterpret_cast<os::EntryPoint>(entries.sendCommand)}});
    return app::BrisoltMain(ws, os, image_);
  }

  // ---- what happened
  std::vector<Shown> Messages() const {
    std::vector<Shown> shown;
    for (const auto& m : ws.Messages())
      shown.push_back({MessageOf(m.request), m.answer});
    return shown;
  }
  const ui::headless::ControlState& Control(const std::string& name) const {
    return ws.FinalState().at(name);
  }
  std::vector<aspi::sim::TraceEntry> Trace() const { return manager_->TraceEntries(); }
  // The commands of one kind, in order, on one device or on all.
  std::vector<aspi::sim::TraceEntry> Sent(CommandKind kind,
                                          std::optional<std::uint8_t> target = {}) const {
    std::vector<aspi::sim::TraceEntry> out;
    for (const auto& e : Trace()) {
      if (e.kind == kind && (!target || e.target == *target))
        out.push_back(e);
    }
    return out;
  }
  aspi::sim::Drive& DriveAt(std::uint8_t adapter, std::uint8_t target) const {
    return manager_->bus().As<aspi::sim::Drive>(adapter, target);
  }
  // True when the drive's flash holds exactly the slot's bytes over [from, to).
  bool FlashHolds(std::uint8_t adapter, std::uint8_t target, image::Slot slot, std::uint32_t from,
                  std::uint32_t to) const {
    const auto& flash = DriveAt(adapter, target).state().flash;
    const auto bytes = image::SlotBytes(image_, slot);
    return to <= flash.size() &&
           std::equal(flash.begin() + from, flash.begin() + to, bytes.begin() + from);
  }
  bool AnyViolation() const {
    const auto t = Trace();
    return std::any_of(t.begin(), t.end(), [](const auto& e) { return e.violation; });
  }
  const image::ImageState& Image() const { return image_; }

  ui::headless::HeadlessWidgetSet ws;
  os::FakeServices os;

 private:
  static Message MessageOf(const ui::MessageBoxRequest& request) {
    for (int m = 0; m <= static_cast<int>(Message::kNoMatch); ++m) {
      if (update::RequestFor(static_cast<Message>(m)) == request)
        return static_cast<Message>(m);
    }
    throw std::logic_error("a message that is not one of the system's own: " + request.text);
  }

  ClockBridge clock_{ws};
  tools::TestSlots slots_;
  image::ImageState image_;
  aspi::sim::Bus bus_;
  std::vector<aspi::sim::Fault> faults_;
  std::function<aspi::sim::EntryPoints(const aspi::sim::EntryPoints&)> wrap_;
  std::unique_ptr<aspi::sim::Manager> manager_;
  std::unique_ptr<aspi::sim::InProcessLibrary> library_;
};

}  // namespace scenario
