/*
 * Runs the program without a window. List inventories the drives and prints them. Update builds
 * the window's own Program and TForm1 on the console widget set, presses Update once through the
 * engine's scheduler, then reads the pass records, the shown message boxes and the held drives.
 * From these it writes one line per drive, an exit status and, with --json, one document.
 * PolicyFor answers message boxes from the options, recognising a request by comparing it with
 * update::RequestFor of each message. Refusal, RefusedRun and FailedRun cover runs that end before
 * any drive is reached.
 */
#include "app/console.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/json.h"
#include "app/main.h"
#include "transport/transport.h"
#include "ui/application.h"
#include "ui/printable.h"
#include "update/inventory.h"
#include "update/messages.h"

namespace app {
namespace {

using ui::console::ConsoleWidgetSet;
using update::Message;
using update::PassRecord;

// MessageOf tries every value from 0 through kNoMatch.
constexpr int kLastMessage = static_cast<int>(Message::kNoMatch);

// Reverse lookup by equality of the whole request. A box matching no message gives nullopt, which
// UpdateStatus counts as a failure. Should two messages give equal requests, the lower value is
// returned.
std::optional<Message> MessageOf(const ui::MessageBoxRequest& request) {
  for (int m = 0; m <= kLastMessage; ++m) {
    if (update::RequestFor(static_cast<Message>(m)) == request)
      return static_cast<Message>(m);
  }
  return std::nullopt;
}

// The messages that are no failure: the questions, the success and "nothing matches".
bool IsFailure(Message message) {
  switch (message) {
    case Message::kRightsPrompt:
    case Message::kOlderFirmware:
    case Message::kSameFirmware:
    case Message::kCompleted:
    case Message::kNoMatch:
      return false;
    default:
      return true;
  }
}

// What became of each drive, in a script's terms.
struct OutcomeRow {
  PassRecord::Outcome outcome;
  const char* name;
  bool failure;  // the run's status cannot be 0 or 3 with one of these
};
// RowOf indexes this table by the outcome's value, so rows must stay in enum order; the
// static_assert checks only their count. A pass still kRunning at the end was cut off, hence
// "interrupted".
constexpr std::array kOutcomes = {
    OutcomeRow{PassRecord::Outcome::kRunning, "interrupted", true},
    OutcomeRow{PassRecord::Outcome::kUpdated, "updated", false},
    OutcomeRow{PassRecord::Outcome::kFailed, "failed", true},
    OutcomeRow{PassRecord::Outcome::kDeclined, "declined", false},
    OutcomeRow{PassRecord::Outcome::kWouldUpdate, "would-update", false},
    OutcomeRow{PassRecord::Outcome::kCheckFailed, "check-failed", true},
    OutcomeRow{PassRecord::Outcome::kNotStarted, "not-started", true},
};
static_assert(kOutcomes.size() == static_cast<std::size_t>(PassRecord::Outcome::kNotStarted) + 1);

const OutcomeRow& RowOf(PassRecord::Outcome outcome) {
  return kOutcomes[static_cast<std::size_t>(outcome)];
}

// A drive another program holds: reported beside the passes, never sent a command.
constexpr const char* kBusyOutcome = "busy";

// The bits above the low byte give the first number and the low byte the second: 0x0203 gives
// "2:3".
std::string Address(std::uint32_t device) {
  return std::to_string(device >> 8) + ":" + std::to_string(device & 0xFF);
}

// A field of the identification without the blanks that pad it.
std::string Trim(const std::string& text) {
  // Only trailing spaces go; a field of nothing but spaces becomes empty.
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// A list item's text (vendor, product, revision as INQUIRY gives them), in its three fields.
struct Identification {
  std::string vendor, product, revision;
};
// Fixed INQUIRY widths: characters 0 to 7 are the vendor, 8 to 23 the product, 24 on the revision.
// A shorter text leaves the later fields empty.
Identification Split(const std::string& text) {
  return {Trim(text.substr(0, 8)), text.size() > 8 ? Trim(text.substr(8, 16)) : std::string(),
          text.size() > 24 ? Trim(text.substr(24)) : std::string()};
}

// Opens a JSON object and leaves it open: callers append their fields and close it with "}". The
// model letter is written as a one-character string.
std::string Head(const image::ImageState& image, std::string_view version, const char* action) {
  return std::string("{\"program\": ") + JsonString(version) +
         ", \"firmware\": " + JsonString(image.VersionTag.data()) +
         ", \"model\": " + JsonString(std::string(1, static_cast<char>(image.ImageModelLetter))) +
         ", \"action\": \"" + action + "\"";
}

// ---- the listing

ConsoleResult List(const ConsoleOptions& options, ConsoleWidgetSet& widgets, os::Services& services,
                   const image::ImageState& embedded, std::string_view version) {
  // Built as the window run builds them, but no form is created: only the program's transport and
  // image are used.
  ui::Application application(widgets);
  application.Initialize();
  application.SetTitle(kApplicationTitle);
  const auto program = std::make_unique<Program>(application, services, embedded);
  image::DecodeVersionTag(program->image);
  ui::console::Terminal& terminal = widgets.Out();

  ConsoleResult result;
  std::vector<update::DriveListing> drives;
  // Three cases. If the manager loads, every drive is inventoried. If it does not but some drives
  // are held, only those are listed. Otherwise a failure message is printed and status 1 goes out
  // with an empty drives array.
  if (transport::LoadAspi(program->transport)) {
    drives = update::TakeInventory(program->transport, program->image);
    transport::ReleaseAspi(program->transport);
  } else if (!program->transport.Held.empty()) {
    // A manager whose every drive another program holds has no bus to offer, and still says
    // which drives those are.
    drives = update::HeldDrives(program->transport, program->image);
    transport::ReleaseAspi(program->transport);
  } else {
    terminal.Write(std::string(kApplicationTitle) + ": " +
                   update::RequestFor(Message::kAspiFail).text + "\n");
    result.status = kExitFailed;
  }

  // The status is settled before the loop, so the document says 0 or 1; listing drives never
  // changes it.
  std::string json = Head(program->image, version, "list") +
                     ", \"status\": " + std::to_string(result.status) + ", \"drives\": [";
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const update::DriveListing& d = drives[i];
    // A listing without a `where` falls back to adapter:target.
    const std::string address =
        !d.where.empty() ? d.where : std::to_string(d.adapter) + ":" + std::to_string(d.target);
    const std::string model =
        d.modelLetter != 0 ? std::string(1, static_cast<char>(d.modelLetter)) : std::string();
    // The terminal gets Printable text, while the JSON gets the trimmed raw fields through
    // JsonString.
    std::string line = ui::Printable(address) + "  " + ui::Printable(d.vendor) + " " +
                       ui::Printable(d.product) + " " + ui::Printable(d.revision) + "  " +
                       update::VerdictName(d.verdict);
    if (!d.reason.empty())
      line += ": " + d.reason;
    terminal.Write(line + "\n");
    json += std::string(i == 0 ? "" : ", ") + "{\"address\": " + JsonString(address) +
            ", \"vendor\": " + JsonString(Trim(d.vendor)) +
            ", \"product\": " + JsonString(Trim(d.product)) +
            ", \"revision\": " + JsonString(Trim(d.revision)) +
            ", \"modelLetter\": " + JsonString(model) +
            ", \"thisModel\": " + (d.thisModel ? "true" : "false") + ", \"verdict\": \"" +
            update::VerdictName(d.verdict) + "\"" +
            (d.reason.empty() ? std::string() : ", \"reason\": " + JsonString(d.reason)) + "}";
  }
  // Printed only when the manager loaded and found nothing; after a failure the message has
  // already said why.
  if (drives.empty() && result.status == kExitUpdated)
    terminal.Write("no CD-class device\n");
  json += "]}\n";
  if (options.json)
    result.document = json;
  return result;
}

// ---- the update

// One drive of an update's document: a pass, or a drive another program holds.
struct DriveReport {
  std::string address;
  Identification before;
  // after is empty when the form's list no longer has the drive's text; busy drives repeat their
  // revision.
  std::string after;  // the revision it reports at the end
  const char* outcome;
  std::optional<Message> message;
  std::string reason;
  std::optional<std::string> wouldWrite;
  std::uint64_t durationMs;
};

// message is null when the pass ended without one. reason and wouldWrite appear only when present.
std::string DriveObject(const DriveReport& r) {
  return "{\"address\": " + JsonString(r.address) + ", \"vendor\": " + JsonString(r.before.vendor) +
         ", \"product\": " + JsonString(r.before.product) +
         ", \"before\": " + JsonString(r.before.revision) + ", \"after\": " + JsonString(r.after) +
         ", \"outcome\": \"" + r.outcome + "\", \"message\": " +
         (r.message ? JsonString(update::RequestFor(*r.message).text) : "null") +
         (r.reason.empty() ? std::string() : ", \"reason\": " + JsonString(r.reason)) +
         (r.wouldWrite ? ", \"wouldWrite\": " + JsonString(*r.wouldWrite) : std::string()) +
         ", \"durationMs\": " + std::to_string(r.durationMs) + "}";
}

// The status of an update run: 2 when the rights question was not answered Yes; 1 when
// anything failed (a failure message, an exception, a drive that failed, failed its checks,
// was busy or was not started); 0 when a drive was updated (or would be); 3 when nothing was
// there to update.
int UpdateStatus(const ConsoleWidgetSet& widgets, const update::UpdateState& state,
                 std::size_t busy) {
  // Any exception recorded by the engine, or any busy drive, already makes the run a failure.
  bool failed = !widgets.Engine().Exceptions().empty() || busy > 0;
  for (const ui::console::ShownBox& box : widgets.Boxes()) {
    const std::optional<Message> message = MessageOf(box.request);
    // A rights question answered anything but Yes returns 2 at once, ahead of every failure.
    if (message == Message::kRightsPrompt && box.answer != ui::ModalResult::kYes)
      return kExitUsage;
    if (!message || IsFailure(*message))
      failed = true;
  }
  bool updated = false;
  // Example: one updated pass and one declined pass give 0; only declined passes give 3; an
  // updated pass beside a check-failed one gives 1.
  for (std::size_t i = 0; i < state.PassCount; ++i) {
    const PassRecord::Outcome outcome = state.Passes[i].outcome;
    failed = failed || RowOf(outcome).failure;
    updated = updated || outcome == PassRecord::Outcome::kUpdated ||
              outcome == PassRecord::Outcome::kWouldUpdate;
  }
  if (failed)
    return kExitFailed;
  return updated ? kExitUpdated : kExitNothingToDo;
}

// The document's word for the whole run.
const char* RunOutcome(int status, bool dryRun, const update::UpdateState& state) {
  switch (status) {
    case kExitUpdated:
      return dryRun ? "would-update" : "updated";
    case kExitUsage:
      return "refused";
    case kExitNothingToDo:
      return "nothing-to-do";
    default:
      break;
  }
  // Reached for status 1: a pass never started marks the run as interrupted, otherwise it failed.
  for (std::size_t i = 0; i < state.PassCount; ++i) {
    if (state.Passes[i].outcome == PassRecord::Outcome::kNotStarted)
      return "interrupted";
  }
  return "failed";
}

ConsoleResult Update(const ConsoleOptions& options, ConsoleWidgetSet& widgets,
                     os::Services& services, const image::ImageState& embedded,
                     std::string_view version) {
  std::unique_ptr<Program> program;  // outlives the application and its forms
  ui::Application application(widgets);
  application.Initialize();
  application.SetTitle(kApplicationTitle);
  // Created only after Initialize, since Program takes the application.
  program = std::make_unique<Program>(application, services, embedded);
  // A console run has no window to close by itself: nobody would see it stand idle.
  program->SelfClose = false;
  program->update.DryRun = options.dryRun;
  // Nobody watches a console run drive by drive: each drive's checks and, where the command
  // line answers for a person, each drive's question decide for that drive only.
  program->update.SkipUnfitDrives = true;
  // With --yes, a question the policy answers No skips that drive only, rather than ending the
  // update.
  program->update.DeclineSkipsDrive = options.yes;
  std::vector<std::string> before;
  try {
    TForm1& form = application.CreateForm<TForm1>(*program);
    // The texts are taken right after the form is created and start-up has filled the list, to
    // give each drive's revision before the update. They are indexed as pass.device is.
    for (int i = 0; i < form.cbDrv.ItemCount(); ++i)
      before.push_back(form.cbDrv.Item(i));
    // Update is pressed as soon as start-up offers it, as a person at the window would, also
    // after a message: the sequence makes its own checks.
    widgets.Engine().At(widgets.Engine().Now(), [&form, &application] {
      if (form.pCtrl.Visible() && form.bbFlash.Enabled())
        form.bbFlash.UserClick();
      else
        application.Terminate();
    });
    application.Run();
  } catch (const ui::Exception& e) {
    application.ShowException(e);
  }

  // Asked after the run: drives another program holds, reported as busy beside the passes.
  const std::vector<update::DriveListing> held =
      update::HeldDrives(program->transport, program->image);
  ConsoleResult result;
  const update::UpdateState& state = program->update;
  result.status = UpdateStatus(widgets, state, held.size());
  ui::console::Terminal& terminal = widgets.Out();
  std::string drives;
  const auto add = [&drives](const std::string& object) {
    drives += (drives.empty() ? "" : ", ") + object;
  };
  for (std::size_t i = 0; i < state.PassCount; ++i) {
    const PassRecord& pass = state.Passes[i];
    const std::string address = Address(program->transport.DeviceTable[pass.device]);
    const std::string was = pass.device < before.size() ? before[pass.device] : std::string();
    // The list is read again at the end. If the form is gone or the list is shorter, the text from
    // before stands, so before and after show the same revision.
    const std::string now =
        program->Form1 != nullptr && pass.device < program->Form1->cbDrv.ItemCount()
            ? program->Form1->cbDrv.Item(pass.device)
            : was;
    const Identification a = Split(was);
    const Identification b = Split(now);
    // An end before the beginning, such as a pass that never recorded its end, gives 0 rather than
    // a wrapped huge duration.
    const std::uint64_t ms = pass.endedMs >= pass.beganMs ? pass.endedMs - pass.beganMs : 0;
    const bool would = pass.outcome == PassRecord::Outcome::kWouldUpdate;
    // The upload plan is described only for would-update passes.
    const std::string plan =
        would ? update::DescribeUpload(program->startup.ModelLetter, program->startup.Plan)
              : std::string();
    const std::string reason(pass.reason);
    const char* outcome = RowOf(pass.outcome).name;
    terminal.Write(address + "  " + ui::Printable(a.vendor) + " " + ui::Printable(a.product) +
                   "  " + ui::Printable(a.revision) + " -> " + ui::Printable(b.revision) + "  " +
                   outcome + (would ? ": would " + plan : std::string()) +
                   (reason.empty() ? std::string() : ": " + reason) + "\n");
    add(DriveObject({address, a, b.revision, outcome, pass.message, reason,
                     would ? std::optional(plan) : std::nullopt, ms}));
  }
  for (const update::DriveListing& d : held) {
    const Identification id{Trim(d.vendor), Trim(d.product), Trim(d.revision)};
    terminal.Write(ui::Printable(d.where) + "  " + ui::Printable(id.vendor) + " " +
                   ui::Printable(id.product) + "  " + ui::Printable(id.revision) + "  " +
                   kBusyOutcome + ": " + d.reason + "\n");
    // Busy drives get their revision as after, no message and a duration of 0.
    add(DriveObject(
        {d.where, id, id.revision, kBusyOutcome, std::nullopt, d.reason, std::nullopt, 0}));
  }
  std::string messages;
  // Every box shown, in order and by its text, questions included.
  for (std::size_t i = 0; i < widgets.Boxes().size(); ++i)
    messages += std::string(i == 0 ? "" : ", ") + JsonString(widgets.Boxes()[i].request.text);
  if (options.json) {
    result.document = Head(program->image, version, "update") +
                      ", \"dryRun\": " + (options.dryRun ? "true" : "false") +
                      ", \"status\": " + std::to_string(result.status) + ", \"outcome\": \"" +
                      RunOutcome(result.status, options.dryRun, state) + "\", \"messages\": [" +
                      messages + "], \"drives\": [" + drives + "]}\n";
  }
  return result;
}

}  // namespace

ConsoleWidgetSet::Policy PolicyFor(const ConsoleOptions& options) {
  // Options are captured by value, so the policy outlives the call. Example with --allow-same
  // alone: same firmware is Yes, while older firmware and the rights question return nullopt and
  // are asked on the terminal. With --yes alone: rights is Yes, same and older are No.
  return [options](const ui::MessageBoxRequest& request) -> std::optional<ui::ModalResult> {
    const std::optional<Message> message = MessageOf(request);
    const auto allowed = [&](bool allow) -> std::optional<ui::ModalResult> {
      if (allow)
        return ui::ModalResult::kYes;
      // With --yes nobody is asked: what it does not allow is refused.
      return options.yes ? std::optional(ui::ModalResult::kNo) : std::nullopt;
    };
    if (message == Message::kRightsPrompt)
      return allowed(options.yes);
    if (message == Message::kSameFirmware)
      return allowed(options.allowSame);
    if (message == Message::kOlderFirmware)
      return allowed(options.allowOlder);
    // Any other box, including failures and unrecognised requests, returns nullopt without --yes
    // and No with it.
    return allowed(false);
  };
}

std::optional<std::string> Refusal(const ConsoleOptions& options,
                                   const ui::console::Terminal& terminal) {
  // Only an update without --yes needs a terminal; --list is never refused here.
  if (options.action == ConsoleOptions::Action::kUpdate && !options.yes &&
      !terminal.Interactive()) {
    return "--update asks before it writes a drive, and there is no terminal to ask on: give "
           "--yes (and --allow-same or --allow-older where they apply)";
  }
  return std::nullopt;
}

namespace {
ConsoleResult EndedBeforeDrives(const ConsoleOptions& options, const image::ImageState& embedded,
                                std::string_view version, int status, const char* outcome,
                                std::string_view message) {
  ConsoleResult result;
  result.status = status;
  if (!options.json)
    return result;
  // A copy is decoded, leaving the caller's image untouched.
  image::ImageState image = embedded;
  image::DecodeVersionTag(image);
  // A list document gets no dryRun, outcome or messages, matching the shape List writes.
  const bool list = options.action == ConsoleOptions::Action::kList;
  result.document = Head(image, version, list ? "list" : "update");
  if (!list)
    result.document += std::string(", \"dryRun\": ") + (options.dryRun ? "true" : "false");
  result.document += ", \"status\": " + std::to_string(status);
  if (!list) {
    result.document += std::string(", \"outcome\": \"") + outcome + "\", \"messages\": [" +
                       JsonString(message) + "]";
  }
  result.document += ", \"drives\": []}\n";
  return result;
}
}  // namespace

ConsoleResult RefusedRun(const ConsoleOptions& options, const image::ImageState& image,
                         std::string_view version, std::string_view reason) {
  return EndedBeforeDrives(options, image, version, kExitUsage, "refused", reason);
}

ConsoleResult FailedRun(const ConsoleOptions& options, const image::ImageState& image,
                        std::string_view version, std::string_view error) {
  return EndedBeforeDrives(options, image, version, kExitFailed, "failed", error);
}

ConsoleResult RunConsole(const ConsoleOptions& options, ConsoleWidgetSet& widgets,
                         os::Services& services, const image::ImageState& image,
                         std::string_view version) {
  // List for kList, Update for anything else.
  return options.action == ConsoleOptions::Action::kList
             ? List(options, widgets, services, image, version)
             : Update(options, widgets, services, image, version);
}

}  // namespace app
