// brisolt-usb-drive: serves the simulator's drives to the running kernel as USB optical drives:
// a configfs gadget with one bulk-only mass-storage function per drive (FunctionFS), bound
// to a device controller (dummy_udc, whose host side is in the same kernel), so that
// usb-storage, sr and sg attach to them as to any drive plugged in. Every command reaches the
// drive whole, and a short transfer either way reaches the initiator as a residual. Runs as
// root, until SIGINT or SIGTERM; then it unplugs the drives and removes what it configured.
// Its environment is the simulated manager's (served_bus.h).
//
//   brisolt-usb-drive [--udc CONTROLLER]      (default dummy_udc.0)
//
// Drive i of the bus description is interface i, and the host makes each its own SCSI
// host: a bus described as adapters 0, 1, 2... each with target 0 is numbered alike there.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aspi/sim/trace.h"
#include "tools/drive/attribute.h"
#include "tools/drive/command_loop.h"
#include "tools/drive/ffs_function.h"
#include "tools/drive/gadget.h"
#include "tools/drive/served_bus.h"
#include "tools/drive/server.h"

namespace {

using namespace drive_server;

// The longest transfer a drive is served with: beyond any chunk the program sends.
constexpr std::size_t kStagingBytes = 1u << 20;
// How long the kernel may take to probe the plugged drives under software emulation.
constexpr unsigned kProbeSeconds = 120;
// The kernel's own commands after the probe (sr's) are over once the drives have been idle this
// long.
constexpr auto kSettled = std::chrono::milliseconds(1000);

struct ServedFunction {
  DriveAddress address;
  std::string directory;
  FfsFunction function;
  std::vector<std::uint8_t> staging = std::vector<std::uint8_t>(kStagingBytes);
  std::unique_ptr<DriveServer> server;
  std::unique_ptr<CommandLoop> loop;
  std::thread control;
  std::thread data;
  std::atomic<bool> controlDone{false};
  std::atomic<bool> dataDone{false};
};

void Interrupted(int) {}

// Ends a thread blocked in a transfer: the signal cuts the transfer short, again until the
// thread has seen that the run is over.
void Finish(std::thread& thread, const std::atomic<bool>& done) {
  if (!thread.joinable()) {
    return;
  }
  while (!done.load()) {
    ::pthread_kill(thread.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  thread.join();
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  NameProgram("brisolt-usb-drive");
  std::string controller = "dummy_udc.0";
  if (argc == 3 && std::string(argv[1]) == "--udc") {
    controller = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--udc CONTROLLER]\n", argv[0]);
    return 2;
  }

  // The signals that end the run are taken by sigwait below, in every thread's stead; the one
  // that cuts a transfer short interrupts without restarting it.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  struct sigaction interrupt {};
  interrupt.sa_handler = Interrupted;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGUSR1, &interrupt, nullptr);

  const std::unique_ptr<ServedBus> served = ServedBusFromEnvironment();
  if (!served) {
    return 2;
  }
  WatchProgramming(*served, nullptr);
  std::atomic<std::int64_t> lastCommand{NowMs()};
  served->shared.trace = [inner = served->shared.trace,
                          &lastCommand](const aspi::sim::TraceEntry& entry) {
    lastCommand.store(NowMs());
    if (inner) {
      inner(entry);
    }
  };

  char pattern[] = "/tmp/brisolt-usb-drive.XXXXXX";
  const char* top = ::mkdtemp(pattern);
  if (top == nullptr) {
    Say("no directory for the functions' file systems under /tmp");
    return 1;
  }
  const std::size_t count = served->config.drives.size();
  const Gadget gadget(controller);
  std::vector<std::unique_ptr<ServedFunction>> functions;
  std::string error;
  int status = gadget.Create(count, error) ? 0 : 1;
  for (std::size_t i = 0; status == 0 && i < count; ++i) {
    const aspi::sim::PlacedDrive& placed = served->config.drives[i];
    auto f = std::make_unique<ServedFunction>();
    f->address = {placed.adapter, placed.target};
    if (placed.target != 0 || placed.adapter != i) {
      Say("drive " + std::to_string(placed.adapter) + ":" + std::to_string(placed.target) +
          " is interface " + std::to_string(i) + ", its own SCSI host with target 0");
    }
    f->directory = std::string(top) + "/" + gadget.Instance(i);
    if (!MakeDirectory(f->directory, error) ||
        !f->function.Open(gadget.Instance(i), f->directory, error)) {
      status = 1;
      functions.push_back(std::move(f));
      break;
    }
    f->server = std::make_unique<DriveServer>(*served->bus.DeviceAt(placed.adapter, placed.target),
                                              placed.adapter, placed.target, served->shared);
    f->loop = std::make_unique<CommandLoop>(f->function, *f->server, f->staging);
    ServedFunction* raw = f.get();
    f->control = std::thread([raw] {
      raw->function.RunControl();
      raw->controlDone.store(true);
    });
    f->data = std::thread([raw] {
      while (raw->loop->ServeOne()) {
      }
      raw->dataDone.store(true);
    });
    f->function.SetDataThread(f->data.native_handle());
    functions.push_back(std::move(f));
  }
  if (status == 0 && !gadget.Bind(controller, error)) {
    status = 1;
  }
  if (status == 0) {
    if (const std::string host = HostSideOf(controller); !host.empty()) {
      if (!AwaitAttached(host, count, kProbeSeconds, error)) {
        status = 1;
      }
      while (status == 0 && NowMs() - lastCommand.load() < kSettled.count()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }
  if (status != 0) {
    Say(error);
  } else {
    std::printf("brisolt-usb-drive: serving %zu drive(s) over USB\n", count);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&ending, &signal);
  }

  // Unplugged first, so that the host lets go of the drives; then the serving ends, and the
  // functions' files and the gadget go last.
  gadget.Unbind();
  for (const auto& f : functions) {
    f->function.Stop();
  }
  for (const auto& f : functions) {
    Finish(f->control, f->controlDone);
    Finish(f->data, f->dataDone);
    if (f->loop && f->loop->Dropped() != 0) {
      Say(std::to_string(f->address.adapter) + ":" + std::to_string(f->address.target) +
          " dropped " + std::to_string(f->loop->Dropped()) + " command(s) at a reset");
    }
  }
  std::vector<std::string> directories;
  for (const auto& f : functions) {
    directories.push_back(f->directory);
  }
  functions.clear();
  gadget.Remove(count);
  for (const std::string& d : directories) {
    ::rmdir(d.c_str());
  }
  ::rmdir(top);
  return status;
}
