// A fresh program on the headless widget set and the OS test double, as the entry builds it.
#pragma once

#include <cstring>
#include <vector>

#include "app/main.h"
#include "os/fake.h"
#include "ui/headless/headless.h"

namespace app::testing {

// Zero-filled slots with a given version tag: enough for the shell, which reads only the tag.
struct BlankImage {
  explicit BlankImage(const char* tag) {
    std::strncpy(state.VersionTag.data(), tag, image::kTagLength);
  }
  std::vector<std::uint8_t> slotA = std::vector<std::uint8_t>(image::kSlotASize);
  std::vector<std::uint8_t> slotB = std::vector<std::uint8_t>(image::kSlotBSize);
  image::ImageState state{
      std::span<const std::uint8_t, image::kSlotASize>(slotA.data(), image::kSlotASize),
      std::span<const std::uint8_t, image::kSlotBSize>(slotB.data(), image::kSlotBSize)};
};

// No manager library is installed, so start-up ends with the ASPI failure message, which
// the fixture answers.
struct ProgramFixture {
  explicit ProgramFixture(const char* tag = "DU07") : image(tag) {}
  TForm1& Start() {
    ws.Answer(ui::ModalResult::kOk);
    return application.CreateForm<TForm1>(program);
  }

  ui::headless::HeadlessWidgetSet ws;
  os::FakeServices os;
  BlankImage image;
  ui::Application application{ws};
  Program program{application, os, image.state};
  TForm1& form = Start();
};

}  // namespace app::testing
