// A fresh program on the headless widget set and the OS test double, as the entry builds it.
#pragma once

#include <algorithm>
#include <cstring>

#include "app/main.h"
#include "os/fake.h"
#include "tools/test_image.h"
#include "ui/headless/headless.h"

namespace app::testing {

// The program's image with a given tag: the shell reads only the tag.
struct BlankImage {
  explicit BlankImage(const char* tag) {
    state.VersionTag = {};
    std::copy_n(tag, std::min(std::strlen(tag), image::kTagLength), state.VersionTag.begin());
  }
  tools::TestSlots slots;
  image::ImageState state = tools::MakeTestImageState(slots, tools::TestImageOptions{});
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
