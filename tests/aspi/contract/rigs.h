// One CD drive behind each of our managers, answering as a contract case scripts it: the
// simulated bus, the SG_IO manager on its scripted kernel and the pass-through manager on its
// scripted system. A case sees only the two entry points and the drive's side of each command.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aspi/core/request.h"
#include "scsi/sense.h"

namespace manager_contract {

// A command as the drive took it.
struct DriveCommand {
  std::vector<std::uint8_t> cdb;
  aspi::core::Direction direction = aspi::core::Direction::None;
  std::uint32_t length = 0;
  std::vector<std::uint8_t> dataOut;
};

// How the drive answers: good status, or check condition with sense; of a data-in it sends
// `dataIn` (fewer bytes than asked is a short transfer), of a data-out it takes `taken` bytes
// (all of them when unset).
struct DriveAnswer {
  std::optional<scsi::SenseCode> checkCondition = {};
  std::vector<std::uint8_t> dataIn = {};
  std::optional<std::uint32_t> taken = {};
};

using DriveScript = std::function<DriveAnswer(const DriveCommand&)>;

class Rig {
 public:
  virtual ~Rig() = default;

  // Builds the manager over one CD drive that answers with `script`; what it took is kept.
  virtual void Build(DriveScript script) = 0;
  // The manager goes (its worker stops); the drive stays.
  virtual void DestroyManager() = 0;
  // Called on the thread that destroys the manager once its stop has begun: no waiting request
  // starts after it.
  virtual void OnStopBegun(std::function<void()> begun) = 0;
  virtual std::uint32_t Send(void* request) = 0;
  virtual std::uint32_t SupportInfo() = 0;
  // Where the manager numbers the drive.
  virtual std::uint8_t Adapter() const = 0;
  virtual std::uint8_t Target() const = 0;

  // Whether the system says how much of a data-out the drive took.
  virtual bool TellsDataOutTaken() const = 0;
  // Whether what a short data-in did not bring is zeroed; the simulated bus leaves it as it
  // was, as some managers in the field do, so that the program's own zeroing is tested.
  virtual bool ZeroesWhatDidNotCome() const { return true; }
  // Whether the drive can go away and come back (a reset the system sees): the command after
  // GoAway() finds it gone; ComeBack() returns it, under another name where the system has
  // names.
  virtual bool CanGoAway() const = 0;
  virtual void GoAway() {}
  virtual void ComeBack() {}

  // The commands the drive took, in order.
  std::vector<DriveCommand> Taken() const {
    std::lock_guard lock(mutex_);
    return taken_;
  }

 protected:
  // Runs the script for one command and keeps it; called on the manager's worker.
  DriveAnswer Answer(const DriveCommand& command) {
    DriveScript script;
    {
      std::lock_guard lock(mutex_);
      taken_.push_back(command);
      script = script_;
    }
    return script(command);
  }
  void SetScript(DriveScript script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }

 private:
  mutable std::mutex mutex_;
  DriveScript script_;
  std::vector<DriveCommand> taken_;
};

struct RigFactory {
  std::string name;
  std::function<std::unique_ptr<Rig>()> make;
};

// The managers this build has.
std::vector<RigFactory> Rigs();

}  // namespace manager_contract
