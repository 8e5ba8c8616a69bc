#include "tests/reliability/run_checks.h"

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <set>
#include <utility>

#include "aspi/sim/crc32.h"
#include "aspi/sim/kind.h"
#include "fuzz/endings.h"
#include "tests/reliability/matrix_program.h"
#include "tests/reliability/request_log.h"

namespace reliability {
namespace {

using aspi::sim::CommandKind;
using aspi::sim::TraceEntry;
using update::Message;

using Problems = std::vector<std::string>;
using Address = std::pair<std::uint8_t, std::uint8_t>;

Address AddressOf(const TraceEntry& e) {
  return {e.adapter, e.target};
}

std::string Describe(const Address& a) {
  return std::to_string(a.first) + ":" + std::to_string(a.second);
}

ui::headless::ScriptedAnswer AnswerEveryBox(const ui::MessageBoxRequest& request) {
  return {request.buttons == ui::MessageButtons::kYesNo ? ui::ModalResult::kYes
                                                        : ui::ModalResult::kOk};
}

bool IsDataCommand(CommandKind k) {
  return k == CommandKind::WriteBufferChunk || k == CommandKind::ReadBufferChunk;
}

bool IsProgramming(CommandKind k) {
  return k == CommandKind::CommitFlash || k == CommandKind::FinishFlash;
}

// The run ended, left the library released once and stayed within its time.
void CheckEnding(const MatrixProgram& s, int exitCode, Problems& problems) {
  if (exitCode != 0)
    problems.push_back("exit code " + std::to_string(exitCode));
  if (s.ws.Now() > kRunBoundMs)
    problems.push_back("ran until " + std::to_string(s.ws.Now()) + " ms on the widget clock");
  if (s.os.releases() != 1 || s.os.strayReleases() != 0 || s.os.LoadedCount() != 0) {
    problems.push_back("the library was released " + std::to_string(s.os.releases()) + " times (" +
                       std::to_string(s.os.strayReleases()) + " stray, " +
                       std::to_string(s.os.LoadedCount()) + " still loaded)");
  }
  for (const std::string& e : s.ws.Exceptions())
    problems.push_back("an exception was shown: " + e);
}

// Every box is one of the system's own, and after a box that ends the run nothing more goes to
// any drive.
void CheckMessages(const MatrixProgram& s, std::optional<std::size_t> messagesAtClick,
                   const std::vector<std::size_t>& messagesBefore, Problems& problems) {
  const auto& shown = s.ws.Messages();
  std::optional<std::size_t> firstEnding;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::optional<Message> m = fuzz::MessageOf(shown[i].request);
    if (!m) {
      problems.push_back("a box that is not one of the system's own: \"" + shown[i].request.text +
                         "\"");
      continue;
    }
    const bool inUpdate = messagesAtClick && i >= *messagesAtClick;
    if (!fuzz::GoesOn(*m, shown[i].answer, inUpdate) && !firstEnding)
      firstEnding = i;
  }
  if (!firstEnding)
    return;
  const std::size_t after = static_cast<std::size_t>(
      std::count_if(messagesBefore.begin(), messagesBefore.end(),
                    [&](std::size_t before) { return before > *firstEnding; }));
  if (after > 0) {
    problems.push_back(std::to_string(after) + " requests went out after \"" +
                       shown[*firstEnding].request.text + "\"");
  }
}

// No drive is told to program its flash after one of its data commands failed, and no drive
// is left dead by programming bytes it never received.
void CheckDrives(const MatrixProgram& s, const std::vector<TraceEntry>& trace, Problems& problems) {
  std::set<Address> failedData;
  std::set<Address> seen;
  for (const TraceEntry& e : trace) {
    const Address a = AddressOf(e);
    seen.insert(a);
    if (IsProgramming(e.kind) && failedData.count(a) != 0)
      problems.push_back("drive " + Describe(a) + " was told to program after a failed upload");
    if (IsDataCommand(e.kind) && e.status != aspi::SS_COMP)
      failedData.insert(a);
  }
  for (const Address& a : seen) {
    if (s.DriveAt(a.first, a.second).state().bricked)
      problems.push_back("drive " + Describe(a) + " is dead: it programmed bytes it never got");
  }
}

// Where in the drive's buffer a buffer read or write goes, and how much.
struct Span {
  std::uint32_t address;
  std::uint32_t length;
  auto operator<=>(const Span&) const = default;
};

Span SpanOf(const TraceEntry& e) {
  const auto& c = e.cdb;
  return {static_cast<std::uint32_t>(c[4]) << 24 | static_cast<std::uint32_t>(c[5]) << 16 |
              static_cast<std::uint32_t>(c[6]) << 8 | c[7],
          e.length};
}

// A drive never receives bytes it did not send: what the program writes back where it read a
// drive's buffer is exactly what the drive held there. Until a drive is first written to, its
// buffer holds its fill byte throughout, so only reads before that are taken.
void CheckWrittenBack(const CleanRun& run, const std::vector<TraceEntry>& trace,
                      Problems& problems) {
  std::map<Address, std::set<Span>> readBeforeAnyWrite;
  std::set<Address> writtenTo;
  for (const TraceEntry& e : trace) {
    const Address a = AddressOf(e);
    if (e.kind == CommandKind::ReadBufferChunk && e.status == aspi::SS_COMP &&
        writtenTo.count(a) == 0) {
      readBeforeAnyWrite[a].insert(SpanOf(e));
    }
    if (e.kind != CommandKind::WriteBufferChunk)
      continue;
    writtenTo.insert(a);
    const Span span = SpanOf(e);
    if (!e.hasDataCrc || readBeforeAnyWrite[a].count(span) == 0)
      continue;
    const auto placed = std::find_if(run.drives.begin(), run.drives.end(), [&](const auto& p) {
      return p.adapter == a.first && p.target == a.second;
    });
    if (placed == run.drives.end())
      continue;
    const std::vector<std::uint8_t> held(span.length, placed->drive.bufferFill);
    if (e.dataCrc != aspi::sim::Crc32(held)) {
      problems.push_back("drive " + Describe(a) + " was sent back " + std::to_string(span.length) +
                         " bytes of its buffer that are not the ones it sent");
    }
  }
}

// By Unfit, in its order.
constexpr std::array<const char*, 3> kCheckNames = {"flash-size", "gate", "region"};

// A drive that fails its own flash-size, gate or region check is never sent a buffer write, a
// commit or a finish, whatever bytes other drives or earlier commands left behind. The one
// way past such a check is the gate's own rule: a gate read that fails refuses nothing.
void CheckUnfitDrives(const CleanRun& run, const std::vector<TraceEntry>& trace,
                      Problems& problems) {
  for (const UnfitDrive& u : run.unfit) {
    bool blockReadFailed = false;
    std::size_t sent = 0;
    for (const TraceEntry& e : trace) {
      if (AddressOf(e) != Address{u.adapter, u.target})
        continue;
      if (e.kind == CommandKind::ReadVendorBlock && e.status != aspi::SS_COMP)
        blockReadFailed = true;
      if (e.kind == CommandKind::WriteBufferChunk || IsProgramming(e.kind))
        ++sent;
    }
    if (sent > 0 && !(u.fails == Unfit::kGate && blockReadFailed)) {
      problems.push_back("drive " + Describe({u.adapter, u.target}) + " fails its own " +
                         kCheckNames[static_cast<std::size_t>(u.fails)] + " check but was sent " +
                         std::to_string(sent) + " writes, commits or finishes");
    }
  }
}

// Success is reported only when every drive that was sent the image took all of it.
void CheckSuccess(const MatrixProgram& s, const std::vector<TraceEntry>& trace,
                  const std::string& tag, Problems& problems) {
  std::set<Address> uploaded, programmed;
  for (const TraceEntry& e : trace) {
    if (e.kind == CommandKind::WriteBufferChunk)
      uploaded.insert(AddressOf(e));
    if (IsProgramming(e.kind))
      programmed.insert(AddressOf(e));
  }
  for (const Address& a : uploaded) {
    const auto& state = s.DriveAt(a.first, a.second).state();
    if (programmed.count(a) == 0 || state.revision != tag || state.bricked) {
      problems.push_back("success was reported, but drive " + Describe(a) + " holds " +
                         state.revision + (programmed.count(a) ? "" : " and was never committed"));
    }
  }
  if (uploaded.empty())
    problems.push_back("success was reported, but no drive was sent the image");
}

// The fault hit the request it was meant for: the n-th of its kind (of any kind for Any).
void CheckFaultFired(const aspi::sim::Fault& fault, const std::vector<TraceEntry>& trace,
                     Problems& problems) {
  std::uint32_t seen = 0;
  for (const TraceEntry& e : trace) {
    if (fault.kind != CommandKind::Any && e.kind != fault.kind)
      continue;
    if (++seen != fault.occurrence)
      continue;
    const bool hit = fault.action == aspi::sim::FaultAction::NeverComplete
                         ? e.status == aspi::SS_ABORTED
                         : e.injected;
    if (!hit)
      break;
    return;
  }
  problems.push_back("the fault did not hit request " + std::to_string(fault.occurrence) + " of " +
                     aspi::sim::KindName(fault.kind));
}

}  // namespace

RunRecord RunScenario(const CleanRun& run, const std::optional<aspi::sim::Fault>& fault) {
  const std::string tag = std::string(1, run.letter) + "U07";
  MatrixProgram s(SharedImage(run.letter, run.signedImage), run.drives);
  if (fault)
    s.AddFault(*fault);
  s.ws.SetRecordCalls(false);
  s.ws.SetTimeLimit(kRunBoundMs);
  s.ws.SetAnswerProvider(&AnswerEveryBox);
  // Where the Update run begins among the boxes, when the click reached the button.
  std::optional<std::size_t> messagesAtClick;
  // A window that is not on screen yet (start-up still runs) cannot be clicked.
  s.ws.At(kClickMs, [&] {
    auto* button = dynamic_cast<ui::TButton*>(s.ws.FindControl("bbFlash"));
    if (button == nullptr)
      return;
    if (button->CanReceiveInput())
      messagesAtClick = s.ws.Messages().size();
    button->UserClick();
  });
  RequestLog log(s.ws);

  RunRecord record;
  int exitCode = -1;
  try {
    exitCode = s.Run([&](const aspi::sim::EntryPoints& e) { return log.Wrap(e); });
  } catch (const std::exception& e) {
    record.problems.push_back(std::string("the run ended in an exception: ") + e.what());
    return record;
  }
  record.trace = s.Trace();
  record.endedAtMs = s.ws.Now();
  for (const auto& m : s.ws.Messages()) {
    if (const auto known = fuzz::MessageOf(m.request))
      record.messages.push_back(*known);
  }
  for (const aspi::sim::PlacedDrive& placed : run.drives)
    record.revisions.push_back(s.DriveAt(placed.adapter, placed.target).state().revision);
  const auto& shown = s.ws.Messages();
  record.completed = std::any_of(shown.begin(), shown.end(), [](const auto& m) {
    return m.request == update::RequestFor(Message::kCompleted);
  });

  CheckEnding(s, exitCode, record.problems);
  CheckMessages(s, messagesAtClick, log.messagesBefore(), record.problems);
  CheckDrives(s, record.trace, record.problems);
  CheckUnfitDrives(run, record.trace, record.problems);
  CheckWrittenBack(run, record.trace, record.problems);
  if (record.completed)
    CheckSuccess(s, record.trace, tag, record.problems);
  if (fault)
    CheckFaultFired(*fault, record.trace, record.problems);
  if (log.messagesBefore().size() != record.trace.size())
    record.problems.push_back("the request log and the trace disagree");
  return record;
}

}  // namespace reliability
