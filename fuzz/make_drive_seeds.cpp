// Writes the seed corpus of the drive-response fuzzer: each clean scenario runs on the
// simulated bus, and every answer its drives gave (and every answer the user gave) is written
// down in the fuzzer's input format, so that playing a seed back repeats the clean update.
//   brisolt_make_drive_seeds <directory>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/drive_responses.h"
#include "tests/update/scenario.h"

namespace {

using scenario::Scenario;

// Records one seed while a scenario runs. It sits between the program and the simulated bus, and
// the static pointer reaches only the most recently built recorder.
class SeedRecorder {
 public:
  SeedRecorder(Scenario& s, std::uint8_t choice, std::uint8_t devices) : s_(s) {
    // The seed opens with the image choice index and the device count, ahead of any answer or
    // request bytes.
    bytes_ = {choice, devices};
    recording = this;
  }
  ~SeedRecorder() { recording = nullptr; }

  // Keeps the bus's own entry points and returns a table whose send entry is Send, so every
  // command passes through the recorder. Support info still goes straight to the bus.
  aspi::sim::EntryPoints Wrap(const aspi::sim::EntryPoints& inner) {
    inner_ = inner;
    return {inner.getSupportInfo, &SeedRecorder::Send};
  }

  // The answers to the boxes shown since the last request.
  void TakeAnswers() {
    const auto& shown = s_.ws.Messages();
    // answered_ counts the boxes already looked at, so each box is taken once. Only Yes/No boxes
    // add a byte: 1 for No and 0 for any other answer.
    for (; answered_ < shown.size(); ++answered_) {
      if (shown[answered_].request.buttons == ui::MessageButtons::kYesNo)
        bytes_.push_back(shown[answered_].answer == ui::ModalResult::kNo ? 1 : 0);
    }
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  // Static because the entry point table holds a plain function pointer; it reaches its recorder
  // through recording.
  static std::uint32_t BRISOLT_ASPI_CALL Send(void* request) {
    SeedRecorder& r = *recording;
    std::uint8_t command = 0;
    // Every request block begins with its command code byte.
    std::memcpy(&command, request, 1);
    // Discovery and other commands pass through unrecorded; only execute requests produce seed
    // bytes.
    if (command != aspi::SC_EXEC_SCSI_CMD)
      return r.inner_.sendCommand(request);
    // Boxes answered since the previous request are written before this request's outcome, so the
    // bytes keep the order in which answers and requests happened.
    r.TakeAnswers();
    const std::uint32_t returned = r.inner_.sendCommand(request);
    r.Note(*static_cast<const aspi::SRB_ExecSCSICmd*>(request), returned);
    return returned;
  }

  void Note(const aspi::SRB_ExecSCSICmd& request, std::uint32_t returned) {
    // A pending return puts the outcome in SRB_Status, so that is read instead of the return
    // value.
    const std::uint8_t status =
        returned != aspi::SS_PENDING ? static_cast<std::uint8_t>(returned) : request.SRB_Status;
    const bool in = (request.SRB_Flags & aspi::SRB_DIR_IN) != 0;
    // The outcome is written in the playback's modes: 0 and the data-in bytes on success, 1 and
    // the sense bytes when the target status is 02h, otherwise 2 with the status and adapter
    // status bytes.
    if (status == aspi::SS_COMP) {
      bytes_.push_back(0);
      // Only a data-in request carries bytes, and all SRB_BufLen of them are written.
      if (in)
        bytes_.insert(bytes_.end(), request.SRB_BufPointer,
                      request.SRB_BufPointer + request.SRB_BufLen);
    } else if (request.SRB_TargStat == 0x02) {
      bytes_.push_back(1);
      bytes_.insert(bytes_.end(), request.SenseArea, request.SenseArea + aspi::kSenseBytes);
    } else {
      bytes_.insert(bytes_.end(), {2, status, request.SRB_HaStat});
    }
  }

  // Set by the constructor and cleared by the destructor; Send dereferences it unchecked.
  static inline SeedRecorder* recording = nullptr;
  Scenario& s_;
  aspi::sim::EntryPoints inner_;
  std::vector<std::uint8_t> bytes_;
  std::size_t answered_ = 0;
};

struct Seed {
  const char* name;
  std::uint8_t choice;                        // index into fuzz::kImageChoices
  std::vector<scenario::DriveConfig> drives;  // on adapter 0, targets 0, 1, …
  std::vector<ui::ModalResult> answers;       // after the rights prompt
};

// A drive of this family letter whose revision is the letter followed by the given text, e.g. 'D'
// with the default gives "DU05".
scenario::DriveConfig Vyk(char letter, const char* revision = "U05") {
  return scenario::VykDrive(letter, (std::string(1, letter) + revision).c_str());
}

std::vector<Seed> Seeds() {
  // The multi-drive seeds place this other maker's drive between the candidates.
  const auto other = scenario::OtherMakersDrive();
  return {
      {"clean-bdl-image-mode-2", 0, {Vyk('D')}, {}},
      {"clean-bdl-image-mode-1", 1, {Vyk('L')}, {}},
      {"clean-mf", 2, {Vyk('M')}, {}},
      {"clean-wc", 3, {Vyk('C')}, {}},
      {"clean-uagrj", 4, {Vyk('G')}, {}},
      {"clean-h", 5, {Vyk('H')}, {}},
      {"clean-e", 6, {Vyk('E')}, {}},
      {"clean-nsv", 7, {Vyk('S')}, {}},
      {"clean-two-candidates", 4, {Vyk('G'), other, Vyk('G')}, {}},
      {"clean-three-candidates", 0, {Vyk('D'), other, Vyk('D'), Vyk('D')}, {}},
      {"clean-same-revision", 0, {Vyk('D', "U07")}, {ui::ModalResult::kYes}},
  };
}

}  // namespace

// Takes exactly one argument, the output directory. It exits with 2 on misuse and with 1 when a
// seed cannot be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  for (const Seed& seed : Seeds()) {
    const fuzz::ImageChoice& image = fuzz::kImageChoices[seed.choice];
    // Every image is tagged revision U07. A drive built with the default U05 therefore has a lower
    // revision, while clean-same-revision's U07 drive meets the same-revision question, answered
    // Yes there.
    const std::string tag = std::string(1, image.letter) + "U07";
    Scenario s(tools::TestImageOptions{.tag = tag, .isSigned = image.isSigned});
    // Drive t goes to adapter 0, target t, the layout the playback manager reports.
    for (std::size_t t = 0; t < seed.drives.size(); ++t)
      s.Drive(0, static_cast<std::uint8_t>(t), seed.drives[t]);
    s.ws.SetRecordCalls(false);
    // The scripted user input is set up before Run, in order: Yes, the Update click, the seed's
    // own answers, then OK.
    s.Answer(ui::ModalResult::kYes);
    s.ClickUpdateAt();
    for (const ui::ModalResult answer : seed.answers)
      s.Answer(answer);
    s.Answer(ui::ModalResult::kOk);
    // Built and wrapped before Run, so every execute request of the run is recorded.
    SeedRecorder recorder(s, seed.choice, static_cast<std::uint8_t>(seed.drives.size()));
    s.WrapEntryPoints([&](const aspi::sim::EntryPoints& e) { return recorder.Wrap(e); });
    s.Run();
    // Picks up the boxes answered after the last request, which no later Send would collect.
    recorder.TakeAnswers();

    const std::string path = std::string(argv[1]) + "/" + seed.name;
    // Binary mode writes the bytes unchanged. A failed open or write leaves the stream failed, and
    // the check below catches either.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(recorder.bytes().data()),
              static_cast<std::streamsize>(recorder.bytes().size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
      return 1;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), recorder.bytes().size());
  }
  return 0;
}
