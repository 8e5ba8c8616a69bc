#include "app/console.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/json.h"
#include "app/main.h"
#include "transport/transport.h"
#include "ui/application.h"
#include "update/inventory.h"
#include "update/messages.h"

namespace app {
namespace {

using ui::console::ConsoleWidgetSet;
using update::Message;
using update::PassRecord;

constexpr int kLastMessage = static_cast<int>(Message::kNoMatch);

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

const char* OutcomeName(PassRecord::Outcome outcome) {
  switch (outcome) {
    case PassRecord::Outcome::kUpdated:
      return "updated";
    case PassRecord::Outcome::kFailed:
      return "failed";
    case PassRecord::Outcome::kDeclined:
      return "declined";
    case PassRecord::Outcome::kWouldUpdate:
      return "would-update";
    case PassRecord::Outcome::kRunning:
      break;
  }
  return "interrupted";
}

const char* StatusName(int status, bool dryRun) {
  switch (status) {
    case kExitUpdated:
      return dryRun ? "would-update" : "updated";
    case kExitFailed:
      return "failed";
    case kExitUsage:
      return "refused";
    default:
      return "nothing-to-do";
  }
}

std::string Address(std::uint32_t device) {
  return std::to_string(device >> 8) + ":" + std::to_string(device & 0xFF);
}

// A field of the identification without the blanks that pad it.
std::string Trim(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// A list item's text (vendor, product, revision as INQUIRY gives them), in its three fields.
struct Identification {
  std::string vendor, product, revision;
};
Identification Split(const std::string& text) {
  return {Trim(text.substr(0, 8)), text.size() > 8 ? Trim(text.substr(8, 16)) : std::string(),
          text.size() > 24 ? Trim(text.substr(24)) : std::string()};
}

std::string Head(const image::ImageState& image, std::string_view version, const char* action) {
  return std::string("{\"program\": ") + JsonString(version) +
         ", \"firmware\": " + JsonString(image.VersionTag.data()) +
         ", \"model\": " + JsonString(std::string(1, static_cast<char>(image.ImageModelLetter))) +
         ", \"action\": \"" + action + "\"";
}

// ---- the listing

ConsoleResult List(const ConsoleOptions& options, ConsoleWidgetSet& widgets, os::Services& services,
                   const image::ImageState& embedded, std::string_view version) {
  ui::Application application(widgets);
  application.Initialize();
  application.SetTitle(kApplicationTitle);
  const auto program = std::make_unique<Program>(application, services, embedded);
  image::DecodeVersionTag(program->image);
  ui::console::Terminal& terminal = widgets.Out();

  ConsoleResult result;
  std::vector<update::DriveListing> drives;
  if (!transport::LoadAspi(program->transport)) {
    terminal.Write(std::string(kApplicationTitle) + ": " +
                   update::RequestFor(Message::kAspiFail).text + "\n");
    result.status = kExitFailed;
  } else {
    drives = update::TakeInventory(program->transport, program->image);
    transport::ReleaseAspi(program->transport);
  }

  std::string json = Head(program->image, version, "list") +
                     ", \"status\": " + std::to_string(result.status) + ", \"drives\": [";
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const update::DriveListing& d = drives[i];
    const std::string address = std::to_string(d.adapter) + ":" + std::to_string(d.target);
    const std::string model =
        d.modelLetter != 0 ? std::string(1, static_cast<char>(d.modelLetter)) : std::string();
    std::string line = address + "  " + d.vendor + " " + d.product + " " + d.revision + "  " +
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
  if (drives.empty() && result.status == kExitUpdated)
    terminal.Write("no CD-class device\n");
  json += "]}\n";
  if (options.json)
    result.document = json;
  return result;
}

// ---- the update

int UpdateStatus(const ConsoleWidgetSet& widgets, const update::UpdateState& state) {
  bool failed = !widgets.Engine().Exceptions().empty();
  for (const ui::console::ShownBox& box : widgets.Boxes()) {
    const std::optional<Message> message = MessageOf(box.request);
    if (message == Message::kRightsPrompt && box.answer != ui::ModalResult::kYes)
      return kExitUsage;
    if (!message || IsFailure(*message))
      failed = true;
  }
  if (failed)
    return kExitFailed;
  for (std::size_t i = 0; i < state.PassCount; ++i) {
    const PassRecord::Outcome outcome = state.Passes[i].outcome;
    if (outcome == PassRecord::Outcome::kUpdated || outcome == PassRecord::Outcome::kWouldUpdate)
      return kExitUpdated;
  }
  return kExitNothingToDo;
}

ConsoleResult Update(const ConsoleOptions& options, ConsoleWidgetSet& widgets,
                     os::Services& services, const image::ImageState& embedded,
                     std::string_view version) {
  std::unique_ptr<Program> program;  // outlives the application and its forms
  ui::Application application(widgets);
  application.Initialize();
  application.SetTitle(kApplicationTitle);
  program = std::make_unique<Program>(application, services, embedded);
  // A console run has no window to close by itself: nobody would see it stand idle.
  program->SelfClose = false;
  program->update.DryRun = options.dryRun;
  std::vector<std::string> before;
  try {
    TForm1& form = application.CreateForm<TForm1>(*program);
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

  ConsoleResult result;
  result.status = UpdateStatus(widgets, program->update);
  ui::console::Terminal& terminal = widgets.Out();
  const update::UpdateState& state = program->update;
  std::string drives;
  for (std::size_t i = 0; i < state.PassCount; ++i) {
    const PassRecord& pass = state.Passes[i];
    const std::string address = Address(program->transport.DeviceTable[pass.device]);
    const std::string was = pass.device < before.size() ? before[pass.device] : std::string();
    const std::string now =
        program->Form1 != nullptr && pass.device < program->Form1->cbDrv.ItemCount()
            ? program->Form1->cbDrv.Item(pass.device)
            : was;
    const Identification a = Split(was);
    const Identification b = Split(now);
    const std::uint64_t ms = pass.endedMs >= pass.beganMs ? pass.endedMs - pass.beganMs : 0;
    const bool would = pass.outcome == PassRecord::Outcome::kWouldUpdate;
    const std::string plan =
        would ? update::DescribeUpload(program->startup.ModelLetter, program->startup.Plan)
              : std::string();
    terminal.Write(address + "  " + a.vendor + " " + a.product + "  " + a.revision + " -> " +
                   b.revision + "  " + OutcomeName(pass.outcome) +
                   (would ? ": would " + plan : std::string()) + "\n");
    drives += std::string(i == 0 ? "" : ", ") + "{\"address\": " + JsonString(address) +
              ", \"vendor\": " + JsonString(a.vendor) + ", \"product\": " + JsonString(a.product) +
              ", \"before\": " + JsonString(a.revision) + ", \"after\": " + JsonString(b.revision) +
              ", \"outcome\": \"" + OutcomeName(pass.outcome) + "\", \"message\": " +
              (pass.message ? JsonString(update::RequestFor(*pass.message).text) : "null") +
              (would ? ", \"wouldWrite\": " + JsonString(plan) : std::string()) +
              ", \"durationMs\": " + std::to_string(ms) + "}";
  }
  std::string messages;
  for (std::size_t i = 0; i < widgets.Boxes().size(); ++i)
    messages += std::string(i == 0 ? "" : ", ") + JsonString(widgets.Boxes()[i].request.text);
  if (options.json) {
    result.document = Head(program->image, version, "update") +
                      ", \"dryRun\": " + (options.dryRun ? "true" : "false") +
                      ", \"status\": " + std::to_string(result.status) + ", \"outcome\": \"" +
                      StatusName(result.status, options.dryRun) + "\", \"messages\": [" + messages +
                      "], \"drives\": [" + drives + "]}\n";
  }
  return result;
}

}  // namespace

ConsoleWidgetSet::Policy PolicyFor(const ConsoleOptions& options) {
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
    return allowed(false);
  };
}

std::optional<std::string> Refusal(const ConsoleOptions& options,
                                   const ui::console::Terminal& terminal) {
  if (options.action == ConsoleOptions::Action::kUpdate && !options.yes &&
      !terminal.Interactive()) {
    return "--update asks before it writes a drive, and there is no terminal to ask on: give "
           "--yes (and --allow-same or --allow-older where they apply)";
  }
  return std::nullopt;
}

ConsoleResult RunConsole(const ConsoleOptions& options, ConsoleWidgetSet& widgets,
                         os::Services& services, const image::ImageState& image,
                         std::string_view version) {
  return options.action == ConsoleOptions::Action::kList
             ? List(options, widgets, services, image, version)
             : Update(options, widgets, services, image, version);
}

}  // namespace app
