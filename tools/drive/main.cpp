// brisolt-drive: serves the simulator's drives to the running kernel as SCSI devices, through
// the kernel's user-space target (TCM-User backstores behind the loopback fabric), so that
// sr and sg attach to them as to real drives. Runs as root, until SIGINT or SIGTERM; then it
// removes what it configured. Its environment is the simulated manager's (served_bus.h).
// Every drive of the description is served, the other makers' drives and disks too.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aspi/sim/config.h"
#include "aspi/sim/drive.h"
#include "aspi/sim/state.h"
#include "aspi/sim/trace.h"
#include "tools/drive/configfs.h"
#include "tools/drive/relinker.h"
#include "tools/drive/ring.h"
#include "tools/drive/served_bus.h"
#include "tools/drive/server.h"
#include "tools/drive/uio.h"

namespace {

using namespace drive_server;

// The longest transfer a drive is served with: beyond the kernel's default for the backstore.
constexpr std::size_t kStagingBytes = 1u << 20;

struct Served {
  DriveAddress address;
  UioDevice uio;
  std::vector<std::uint8_t> staging = std::vector<std::uint8_t>(kStagingBytes);
  std::unique_ptr<Ring> ring;
  std::unique_ptr<DriveServer> server;
  std::thread thread;
};

// Answers the ring whenever the kernel raises the device's interrupt, until `stop` is
// signalled or the device goes away.
void ServeUntilStopped(Served& s, int stop) {
  s.ring->Serve(*s.server);
  s.uio.Kick();
  for (;;) {
    pollfd fds[2] = {{s.uio.fd(), POLLIN, 0}, {stop, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      continue;
    }
    if (fds[1].revents != 0) {
      return;
    }
    if (!s.uio.Acknowledge()) {
      Say("the UIO device of " + std::to_string(s.address.adapter) + ":" +
          std::to_string(s.address.target) + " went away");
      return;
    }
    if (s.ring->Serve(*s.server) != 0 || s.ring->Problem().empty()) {
      s.uio.Kick();
    }
    if (!s.ring->Problem().empty()) {
      Say("the command ring of " + std::to_string(s.address.adapter) + ":" +
          std::to_string(s.address.target) + " is no longer served: " + s.ring->Problem());
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --reprobe-after-programming: after each programming reset, the drive's LUN is removed
  // and added again, so that the kernel probes it anew under a new generic node.
  const bool reprobe = argc == 2 && std::string(argv[1]) == "--reprobe-after-programming";
  if (argc > 1 && !reprobe) {
    std::fprintf(stderr, "usage: %s [--reprobe-after-programming]\n", argv[0]);
    return 2;
  }

  // The signals that end the run are taken by sigwait below, in every thread's stead.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  NameProgram("brisolt-drive");
  const std::unique_ptr<ServedBus> servedBus = ServedBusFromEnvironment();
  if (!servedBus) {
    return 2;
  }
  const aspi::sim::BusConfig& config = servedBus->config;
  aspi::sim::Bus& bus = servedBus->bus;
  Shared& shared = servedBus->shared;

  const TargetConfig target;
  std::unique_ptr<Relinker> relinker;
  if (reprobe) {
    relinker = std::make_unique<Relinker>(target);
  }
  WatchProgramming(*servedBus, [relinker = relinker.get()](DriveAddress address) {
    if (relinker != nullptr) {
      relinker->Request(address);
    }
  });
  const int stop = ::eventfd(0, EFD_CLOEXEC);
  std::vector<std::unique_ptr<Served>> served;
  int status = 0;
  for (const aspi::sim::PlacedDrive& placed : config.drives) {
    auto s = std::make_unique<Served>();
    s->address = {placed.adapter, placed.target};
    std::string error;
    if (!target.AddBackstore(s->address, error) ||
        !s->uio.Open("/sys", TargetConfig::UioNameEnding(s->address), error)) {
      Say(error);
      target.RemoveBackstore(s->address);
      status = 1;
      break;
    }
    s->ring = std::make_unique<Ring>(s->uio.region(), s->staging);
    if (const std::string problem = s->ring->Problem(); !problem.empty()) {
      Say(problem);
      target.RemoveBackstore(s->address);
      status = 1;
      break;
    }
    s->server = std::make_unique<DriveServer>(*bus.DeviceAt(placed.adapter, placed.target),
                                              placed.adapter, placed.target, shared);
    s->thread = std::thread(ServeUntilStopped, std::ref(*s), stop);
    served.push_back(std::move(s));
  }
  for (std::size_t i = 0; status == 0 && i < served.size(); ++i) {
    std::string error;
    if (!target.AddLun(served[i]->address, error)) {
      Say(error);
      status = 1;
    }
  }

  if (status == 0) {
    std::printf("brisolt-drive: serving %zu drive(s)\n", served.size());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&ending, &signal);
  }

  if (relinker) {
    relinker->Stop();
  }
  // The LUNs go while their drives are still served (the kernel may send commands as it lets
  // go of them); then the serving ends, and the backstores go last.
  for (const auto& s : served) {
    target.RemoveLun(s->address);
  }
  const std::uint64_t one = 1;
  if (::write(stop, &one, sizeof one) != sizeof one) {
    Say("the serving threads cannot be told to stop");
  }
  for (const auto& s : served) {
    s->thread.join();
    if (const std::size_t left = s->ring->Unanswered(); left != 0) {
      Say(std::to_string(s->address.adapter) + ":" + std::to_string(s->address.target) + " left " +
          std::to_string(left) + " command(s) unanswered");
    }
  }
  for (auto& s : served) {
    const DriveAddress address = s->address;
    s.reset();
    target.RemoveBackstore(address);
  }
  return status;
}
