// Prints the whole-update cases of the kernel drive test, one per row of the model family
// table and image kind (a family sized by the image gets an unsigned image too), so that the
// suite follows the table: a new row is a new case there without anyone listing it.
//
//   kernel_family_rows
//
// Each line, tab-separated: the family's letters, the drive's model letter, the tag of the
// image, "signed" or "unsigned", and the drive's words in the bus description (without its
// address), chosen by what the row makes the program do.
#include <cstdio>
#include <string>

#include "aspi/sim/drive.h"
#include "update/model_families.h"

namespace {

// The drive of a case: the row's flash, and time for the steps the row waits through.
std::string DriveWords(const update::ModelFamily& row, char model, bool signedImage) {
  std::string words = std::string("model=") + model + " revision=" + model + "U05";
  if (!row.sizedByImage) {
    words += " flash=" + std::to_string(row.parameters.total / 1024) + "K";
  }
  if (row.end.command == update::EndCommand::kFinishFlash) {
    words += " programming=2000";  // the ticks after the last chunk meet a busy drive
  }
  if (row.before == update::BeforeUpload::kLockAndStop && signedImage) {
    // A drive slow to stop, and slow to settle after programming.
    words += " becoming-ready=2 programming=3000 unit-attention=2";
  }
  return words;
}

}  // namespace

int main() {
  // The default simulated drive's model, where a row holds it; else the row's first letter.
  const char defaultModel = static_cast<char>(aspi::sim::DriveConfig{}.modelLetter);
  for (const update::ModelFamily& row : update::ModelFamilies()) {
    const char model =
        row.letters.find(defaultModel) != std::string_view::npos ? defaultModel : row.letters[0];
    for (const bool signedImage : {true, false}) {
      if (!signedImage && !row.sizedByImage) {
        continue;
      }
      std::printf("%.*s\t%c\t%cU07\t%s\t%s\n", static_cast<int>(row.letters.size()),
                  row.letters.data(), model, model, signedImage ? "signed" : "unsigned",
                  DriveWords(row, model, signedImage).c_str());
    }
  }
  return 0;
}
