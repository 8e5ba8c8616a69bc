// The rows of the model family table that a hand-written list of cases leaves out, for the
// tests that name them: every row needs a case with a signed image, a 2 MiB family one with an
// unsigned image as well.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "update/model_families.h"

namespace testing_support {

// `covered` says whether the list has a case for a row (its letters) and image kind. Each row
// left out is named by its letters, " unsigned" added for an unsigned image.
inline std::vector<std::string> FamilyRowsWithoutCase(
    const std::function<bool(std::string_view letters, bool signedImage)>& covered) {
  std::vector<std::string> missing;
  for (const update::ModelFamily& row : update::ModelFamilies()) {
    for (const bool signedImage : {true, false}) {
      if ((signedImage || row.sizedByImage) && !covered(row.letters, signedImage))
        missing.push_back(std::string(row.letters) + (signedImage ? "" : " unsigned"));
    }
  }
  return missing;
}

}  // namespace testing_support
