// Keeps each drive's flash and revision in a directory between runs of the program. The
// directory is named by whoever starts the demonstration; inside it only files whose names
// are built here are opened, only regular files are read, and a temporary file is always
// created anew: ha<adapter>-t<target>.flash (the raw flash, flash-size bytes)
// and ha<adapter>-t<target>.revision (the revision text, and "bricked" on a second line for a
// drive that no longer boots).
#pragma once

#include <cstdint>
#include <string>

#include "aspi/sim/drive.h"

namespace aspi::sim {

class StateStore {
 public:
  explicit StateStore(std::string directory);

  // Why drive state cannot be kept in the directory (it is missing, not a directory or cannot
  // be written); empty when it can.
  std::string DirectoryProblem() const;

  // Loads what an earlier run left for this drive, if anything. False with a message when a
  // file is there but unusable; the drive then keeps its configured content.
  bool Load(std::uint8_t adapter, std::uint8_t target, Drive& drive, std::string& error) const;
  bool Save(std::uint8_t adapter, std::uint8_t target, const Drive& drive,
            std::string& error) const;

  std::string FlashPath(std::uint8_t adapter, std::uint8_t target) const;
  std::string RevisionPath(std::uint8_t adapter, std::uint8_t target) const;

 private:
  std::string directory_;
};

}  // namespace aspi::sim
