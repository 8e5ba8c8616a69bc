// The console front end on the simulated bus and the virtual clock: what a script relies on
// (exit statuses, the JSON document, a dry run that writes nothing, the refusal without a
// terminal) and what a person sees (the window's own message texts, the progress line).
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/console.h"
#include "app/json.h"
#include "aspi/sim/fault.h"
#include "aspi/sim/inprocess.h"
#include "aspi/sim/manager.h"
#include "os/fake.h"
#include "tests/app/json_check.h"
#include "tests/support/console_rig.h"
#include "tests/update/scenario.h"
#include "tools/test_image.h"
#include "ui/console/console.h"
#include "ui/printable.h"
#include "update/messages.h"

namespace {

using aspi::sim::CommandKind;
using aspi::sim::DriveConfig;
using console_rig::ConsoleRun;
using console_rig::FakeTerminal;
using console_rig::RunConsole;
using scenario::OtherMakersDrive;
using scenario::VykDrive;

// Commands that change what a drive holds or does.
bool Writes(const aspi::sim::TraceEntry& e) {
  // A trace entry whose kind names no command becomes Count, which no case lists, so it falls to
  // the default and is not a write.
  switch (e.kind.command().value_or(scsi::Command::Count)) {
    case CommandKind::WriteBufferChunk:
    case CommandKind::CommitFlash:
    case CommandKind::FinishFlash:
    // Starting or stopping the unit and locking the tray change what the drive does without
    // touching its flash, so they count as writes. A dry run must send none of them, as its own
    // text "would lock the tray and stop" promises.
    case CommandKind::StartStopUnit:
    case CommandKind::PreventAllowMediumRemoval:
      return true;
    default:
      return false;
  }
}

// True when any entry of the run's trace is a write; an empty trace gives false. The listing and
// dry-run tests rest on this to prove that a run only read.
bool AnyWrite(const ConsoleRun& run) {
  return std::any_of(run.trace.begin(), run.trace.end(), Writes);
}

// The value of the first such key in the document, as it is written (a string with its quotes,
// a number, true, false or null).
std::string Field(const std::string& document, const std::string& key) {
  // The label carries the quotes, the colon and one space, so it matches only keys written in that
  // exact form. The search takes the first match anywhere in the text, nested drive objects
  // included; a caller that wants a drive's field cuts the document first.
  const std::string label = "\"" + key + "\": ";
  const std::size_t at = document.find(label);
  if (at == std::string::npos)
    return "(none)";
  const std::size_t begin = at + label.size();
  // A string value keeps both quotes: for "outcome": "updated", end is one past the closing quote
  // and the result is "updated" with its quotes. Any other value stops at the first comma, brace
  // or bracket, so "status": 0, gives 0.
  const std::size_t end = document[begin] == '"' ? document.find('"', begin + 1) + 1
                                                 : document.find_first_of(",}]", begin);
  return document.substr(begin, end - begin);
}

// The console is meant to print the window's own words, so the tests look for the text the window
// would request for that message.
std::string Text(update::Message message) {
  return update::RequestFor(message).text;
}

// A drive of this maker with model letter D. As the cases below expect, the runs write DU07, leave
// DU07 (the same version) and DU09 (a newer one) alone, and replace DU03, DU05 and DU06.
DriveConfig DriveAt(const char* revision) {
  return VykDrive('D', revision);
}

// ---- the documents' schema, as the README writes it down

using json_check::Value;
using Kind = Value::Kind;

// One key of a schema: the JSON kinds it may take, whether it must appear, and for a string the
// closed set of values it may take (an empty set means any string).
struct KeyRule {
  const char* key;
  std::vector<Kind> kinds;  // any of them
  bool required = true;
  std::vector<std::string> values{};  // for a string: the only ones it may take
};

// The top level of a --list document, told apart from an update document by its action.
const std::vector<KeyRule> kListKeys = {
    {"program", {Kind::kString}}, {"firmware", {Kind::kString}},
    {"model", {Kind::kString}},   {"action", {Kind::kString}, true, {"list"}},
    {"status", {Kind::kNumber}},  {"drives", {Kind::kArray}}};
// Each drive of a listing. reason is the only key a drive may leave out.
const std::vector<KeyRule> kListDriveKeys = {
    {"address", {Kind::kString}},
    {"vendor", {Kind::kString}},
    {"product", {Kind::kString}},
    {"revision", {Kind::kString}},
    {"modelLetter", {Kind::kString}},
    {"thisModel", {Kind::kBool}},
    {"verdict",
     {Kind::kString},
     true,
     {"update", "same-version", "older-version", "not-this-model", "check-failed", "no-answer",
      "busy"}},
    {"reason", {Kind::kString}, false}};
// The top level of an --update document, refused and failed runs included.
const std::vector<KeyRule> kUpdateKeys = {
    {"program", {Kind::kString}},
    {"firmware", {Kind::kString}},
    {"model", {Kind::kString}},
    {"action", {Kind::kString}, true, {"update"}},
    {"dryRun", {Kind::kBool}},
    {"status", {Kind::kNumber}},
    {"outcome",
     {Kind::kString},
     true,
     {"updated", "would-update", "failed", "refused", "nothing-to-do", "interrupted"}},
    {"messages", {Kind::kArray}},
    {"drives", {Kind::kArray}}};
// Each drive of an update's document. message may be null as well as a string; reason and
// wouldWrite may be left out.
const std::vector<KeyRule> kUpdateDriveKeys = {
    {"address", {Kind::kString}},
    {"vendor", {Kind::kString}},
    {"product", {Kind::kString}},
    {"before", {Kind::kString}},
    {"after", {Kind::kString}},
    {"outcome",
     {Kind::kString},
     true,
     {"updated", "failed", "declined", "would-update", "interrupted", "check-failed", "busy",
      "not-started"}},
    {"message", {Kind::kString, Kind::kNull}},
    {"reason", {Kind::kString}, false},
    {"wouldWrite", {Kind::kString}, false},
    {"durationMs", {Kind::kNumber}}};

// Collects every departure instead of stopping at the first, so a single assertion shows them all.
// It makes two passes: each key present is checked against its rule, then each required rule is
// checked for presence. A value that is not an object is reported once and not looked into.
void CheckObject(const Value& v, const std::vector<KeyRule>& rules, const std::string& where,
                 std::vector<std::string>& problems) {
  if (v.kind != Kind::kObject) {
    problems.push_back(where + " is not an object");
    return;
  }
  for (const auto& [key, value] : v.object) {
    const auto rule =
        std::find_if(rules.begin(), rules.end(), [&](const KeyRule& r) { return key == r.key; });
    // A key the schema does not name is a problem by itself, so a writer cannot add fields
    // unnoticed.
    if (rule == rules.end()) {
      problems.push_back(where + " has the key \"" + key + "\" that the schema does not name");
      continue;
    }
    // The set of values is checked only once the kind has matched, so a wrong kind gives one
    // problem, not two.
    if (std::find(rule->kinds.begin(), rule->kinds.end(), value.kind) == rule->kinds.end())
      problems.push_back(where + "." + key + " is of the wrong kind");
    else if (!rule->values.empty() && std::find(rule->values.begin(), rule->values.end(),
                                                value.string) == rule->values.end())
      problems.push_back(where + "." + key +
                         " takes a value the schema does not name: " + value.string);
  }
  // The reader refuses duplicate keys (see the reader test), so count here is always 0 or 1.
  for (const KeyRule& rule : rules) {
    if (rule.required && v.object.count(rule.key) == 0)
      problems.push_back(where + " lacks \"" + rule.key + "\"");
  }
}

// Everything in which the document departs from its schema; empty when it keeps it.
std::vector<std::string> SchemaProblems(const std::string& document) {
  // An empty vector means the document keeps its schema, which lets the tests compare against an
  // empty vector and print every problem when they differ.
  std::vector<std::string> problems;
  const std::optional<Value> doc = json_check::Reader(document).Document();
  // A document that does not parse gives a single problem that carries the whole text, so the
  // failure shows what was written.
  if (!doc)
    return {"not one JSON value: " + document};
  const auto action = doc->object.find("action");
  // Only an action of exactly "list" selects the listing rules. A missing or unknown action falls
  // to the update rules, which then report it as a missing key or as a value the schema does not
  // name.
  const bool list = action != doc->object.end() && action->second.string == "list";
  CheckObject(*doc, list ? kListKeys : kUpdateKeys, "document", problems);
  // The drives are checked against the drive rules of the same kind of document as the top level.
  const auto drives = doc->object.find("drives");
  if (drives != doc->object.end()) {
    for (const Value& drive : drives->second.array)
      CheckObject(drive, list ? kListDriveKeys : kUpdateDriveKeys, "drive", problems);
  }
  // Messages are checked wherever an array of them appears, but only for being strings, since
  // their texts are the window's and change with it.
  const auto messages = doc->object.find("messages");
  if (messages != doc->object.end()) {
    for (const Value& m : messages->second.array) {
      if (m.kind != Kind::kString)
        problems.push_back("a message is not a string");
    }
  }
  return problems;
}

// The reader accepts nesting, arrays of mixed kinds and an empty object. It refuses, in order: a
// trailing comma, a second value after the first, a raw control byte inside a string, a missing
// colon, a repeated key and an unknown escape.
TEST(ConsoleJson, TheReaderTakesOneValueAndNothingElse) {
  EXPECT_TRUE(json_check::Reader(R"({"a": [1, "x", null, true], "b": {}})").Document());
  for (const char* bad : {R"({"a": 1,})", R"({"a": 1} {})", "{\"a\": \"\x01\"}", R"({"a" 1})",
                          R"({"a": 1, "a": 2})", R"(["\q"])"})
    EXPECT_FALSE(json_check::Reader(bad).Document()) << bad;
}

// Three drives on one bus: two of this model at different revisions and one of another maker,
// which the run must leave alone.
TEST(ConsoleUpdate, UpdatesEveryMatchingDriveAndSaysWhatTheWindowWould) {
  const ConsoleRun run = RunConsole({"--update", "--yes", "--json"},
                                    {DriveAt("DU05"), OtherMakersDrive(), DriveAt("DU06")});
  EXPECT_EQ(run.status, app::kExitUpdated);
  // The revisions come in bus order. Both drives of the model end at DU07, and the other maker's
  // drive keeps 1.02.
  EXPECT_EQ(run.revisions, (std::vector<std::string>{"DU07", "1.02", "DU07"}));
  EXPECT_TRUE(run.flashHoldsImage);
  // The window's own texts, with the question answered from the command line.
  EXPECT_NE(run.text.find(Text(update::Message::kRightsPrompt) + "\nYes (from the command line)"),
            std::string::npos)
      << run.text;
  EXPECT_NE(run.text.find(Text(update::Message::kCompleted)), std::string::npos);
  // status is a bare number, while outcome keeps its quotes, as Field returns them.
  EXPECT_EQ(Field(run.document, "status"), "0");
  EXPECT_EQ(Field(run.document, "outcome"), "\"updated\"");
  // Field takes the first "before" in the document. That is the drive at 0:2, with DU06, because
  // the document lists the drives in the order the passes visit them, last candidate first.
  EXPECT_EQ(Field(run.document, "before"), "\"DU06\"");  // the last candidate goes first
  EXPECT_EQ(Field(run.document, "after"), "\"DU07\"");
}

// One run with its expected exit status, document outcome, first drive's outcome and whether
// anything was written.
struct StatusCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<DriveConfig> drives;
  std::vector<aspi::sim::Fault> faults;
  int status;
  const char* outcome;       // of the document
  const char* driveOutcome;  // of its first drive, or "(none)"
  bool writes;
};

// Lets gtest print a failing case by its name instead of dumping the structure's bytes.
void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << c.name;
}

class ConsoleStatus : public testing::TestWithParam<StatusCase> {};

// Each case also asks for --json, so the exit status is checked twice: as the process would return
// it and as the document's status field.
TEST_P(ConsoleStatus, EndsWithTheStatusAScriptReadsAndTheDocumentSaysWhy) {
  const StatusCase& c = GetParam();
  std::vector<std::string> arguments = c.arguments;
  arguments.push_back("--json");
  const ConsoleRun run = RunConsole(arguments, c.drives, {}, c.faults);
  EXPECT_EQ(run.status, c.status) << run.text;
  EXPECT_EQ(Field(run.document, "status"), std::to_string(c.status));
  EXPECT_EQ(Field(run.document, "outcome"), std::string("\"") + c.outcome + "\"");
  // Cutting the document at its "drives" key makes Field find the first drive's outcome rather
  // than the document's own outcome, which comes earlier in the text.
  const std::string driveOutcome =
      Field(run.document.substr(run.document.find("\"drives\"")), "outcome");
  // Field returns (none) without quotes when no drive has an outcome, for example when the only
  // drive is another maker's and the document lists none, so that case is compared bare.
  EXPECT_EQ(driveOutcome, std::string(c.driveOutcome) == "(none)"
                              ? c.driveOutcome
                              : std::string("\"") + c.driveOutcome + "\"");
  // ChunkRefused expects writes because the tray lock and the chunks before the refused one reach
  // the drive before the failure; the dry runs and the declined drives expect none.
  EXPECT_EQ(AnyWrite(run), c.writes);
  EXPECT_EQ(SchemaProblems(run.document), std::vector<std::string>{});
}

// The statuses these cases give: 0 when something was updated or would be, 3 when no drive needed
// anything, and 1 when a drive failed. The --allow-same and --allow-older flags turn a declined
// drive into an updated one.
INSTANTIATE_TEST_SUITE_P(
    EveryOutcome, ConsoleStatus,
    testing::Values(
        StatusCase{
            "Newer", {"--update", "--yes"}, {DriveAt("DU05")}, {}, 0, "updated", "updated", true},
        StatusCase{"Current",
                   {"--update", "--yes"},
                   {DriveAt("DU07")},
                   {},
                   3,
                   "nothing-to-do",
                   "declined",
                   false},
        StatusCase{"CurrentAllowed",
                   {"--update", "--yes", "--allow-same"},
                   {DriveAt("DU07")},
                   {},
                   0,
                   "updated",
                   "updated",
                   true},
        StatusCase{"Newer on the drive",
                   {"--update", "--yes"},
                   {DriveAt("DU09")},
                   {},
                   3,
                   "nothing-to-do",
                   "declined",
                   false},
        StatusCase{"NewerOnTheDriveAllowed",
                   {"--update", "--yes", "--allow-older"},
                   {DriveAt("DU09")},
                   {},
                   0,
                   "updated",
                   "updated",
                   true},
        StatusCase{"NoDriveOfThisModel",
                   {"--update", "--yes"},
                   {OtherMakersDrive()},
                   {},
                   3,
                   "nothing-to-do",
                   "(none)",
                   false},
        StatusCase{"ChunkRefused",
                   {"--update", "--yes"},
                   {DriveAt("DU05")},
                   {aspi::sim::FailWithSense(CommandKind::WriteBufferChunk, 3,
                                             aspi::sim::sense::kInvalidFieldInCdb)},
                   1,
                   "failed",
                   "failed",
                   true},
        StatusCase{"DryRun",
                   {"--update", "--yes", "--dry-run"},
                   {DriveAt("DU05")},
                   {},
                   0,
                   "would-update",
                   "would-update",
                   false},
        StatusCase{"DryRunOfACurrentDrive",
                   {"--update", "--yes", "--dry-run"},
                   {DriveAt("DU07")},
                   {},
                   3,
                   "nothing-to-do",
                   "declined",
                   false}),
    [](const auto& info) {
      // gtest names may not contain spaces, so "Newer on the drive" becomes "Newerthedrive" only
      // after its spaces are removed. Names without spaces pass through unchanged.
      std::string name = info.param.name;
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      return name;
    });

// The drive's message field names the window message that ended the update, here the one for a
// refused chunk, and the console prints the same text.
TEST(ConsoleUpdate, AFailedDriveNamesTheMessageThatEndedIt) {
  const ConsoleRun run =
      RunConsole({"--update", "--yes", "--json"}, {DriveAt("DU05")}, {},
                 {aspi::sim::FailWithSense(CommandKind::WriteBufferChunk, 3,
                                           aspi::sim::sense::kInvalidFieldInCdb)});
  EXPECT_EQ(run.status, app::kExitFailed);
  // The expected text is passed through JsonString so that it matches the escaping the document
  // gives it.
  const std::string failure = update::RequestFor(update::Message::kError911).text;
  EXPECT_NE(run.document.find("\"message\": " + app::JsonString(failure)), std::string::npos)
      << run.document;
  EXPECT_NE(run.text.find(failure), std::string::npos);
}

TEST(ConsoleUpdate, ADryRunSaysWhatItWouldWriteToWhichDrive) {
  // A dry run sends no write, so the drive keeps DU05.
  const ConsoleRun run = RunConsole({"--update", "--yes", "--dry-run"}, {DriveAt("DU05")});
  EXPECT_EQ(run.revisions, std::vector<std::string>{"DU05"});
  // The line shows "DU05 -> DU05", before and after the run, which are the same since nothing was
  // written. The plan follows the verdict.
  EXPECT_NE(run.text.find("0:0  VYK CD-RW CRX4  DU05 -> DU05  would-update: would lock the tray "
                          "and stop, the whole image of slot B from 0h to C3D7Fh in chunks of "
                          "8000h, then commit"),
            std::string::npos)
      << run.text;
  // No success message: nothing was updated.
  EXPECT_EQ(run.text.find(Text(update::Message::kCompleted)), std::string::npos);
}

// Without --yes an update asks; with nobody to ask it does not start at all.
TEST(ConsoleUpdate, AsksAPersonAndRefusesWithoutOne) {
  // A default FakeTerminal is not interactive, so without --yes the update refuses with the usage
  // status before it touches any drive.
  FakeTerminal nobody;
  EXPECT_EQ(RunConsole({"--update"}, {DriveAt("DU05")}, nobody).status, app::kExitUsage);

  FakeTerminal person;
  person.interactive = true;
  // "maybe" is not an answer, so the question is asked again; "n" then declines. That is why the
  // prompt appears twice in a row and the status is the usage one.
  person.lines = {"maybe", "n"};
  const ConsoleRun declined = RunConsole({"--update"}, {DriveAt("DU05")}, person);
  EXPECT_EQ(declined.status, app::kExitUsage);
  EXPECT_FALSE(AnyWrite(declined));
  EXPECT_NE(declined.text.find("Continue? [y/n] Continue? [y/n] "), std::string::npos);

  // The same terminal is reused with one new answer; "y" lets the update run to DU07.
  person.lines = {"y"};
  const ConsoleRun accepted = RunConsole({"--update"}, {DriveAt("DU05")}, person);
  EXPECT_EQ(accepted.status, app::kExitUpdated);
  EXPECT_EQ(accepted.revisions, std::vector<std::string>{"DU07"});
}

TEST(ConsoleUpdate, OnATerminalTheProgressIsOneLineRedrawnNamingTheDrive) {
  FakeTerminal terminal;
  // With inPlace set, the progress is redrawn on one line with a carriage return: a bar of 30
  // marks that is full at 100%, then the drive's name. No "progress " line is printed.
  terminal.inPlace = true;
  const ConsoleRun run = RunConsole({"--update", "--yes"}, {DriveAt("DU05")}, terminal);
  ASSERT_EQ(run.status, app::kExitUpdated);
  EXPECT_NE(run.text.find("\r[##############################] 100%  VYK CD-RW CRX4 DU05"),
            std::string::npos)
      << run.text;
  EXPECT_EQ(run.text.find("progress "), std::string::npos);

  // A plain terminal gets one "progress" line per step, each ended by a newline, and never a
  // carriage return.
  const ConsoleRun plain = RunConsole({"--update", "--yes"}, {DriveAt("DU05")});
  EXPECT_NE(plain.text.find("progress 100%  VYK CD-RW CRX4 DU05\n"), std::string::npos)
      << plain.text;
  EXPECT_EQ(plain.text.find('\r'), std::string::npos);
}

// Six drives that cover the listing's verdicts. A listing ends with status 0 even when drives fail
// their checks, and it sends no write.
TEST(ConsoleList, SaysWhatUpdateWouldDoToEachDriveAndOnlyReads) {
  DriveConfig otherRegion = DriveAt("DU05");
  otherRegion.regionPairs = scenario::kOtherRegion;
  DriveConfig smallFlash = DriveAt("DU05");
  // 0x100000 is 1 MiB, so the check that asks for 2 MiB fails.
  smallFlash.flashSize = 0x100000;
  const ConsoleRun run =
      RunConsole({"--list", "--json"}, {DriveAt("DU05"), DriveAt("DU07"), DriveAt("DU09"),
                                        OtherMakersDrive(), otherRegion, smallFlash});
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(AnyWrite(run));
  EXPECT_EQ(SchemaProblems(run.document), std::vector<std::string>{});
  const std::vector<std::string> verdicts = {"update",         "same-version", "older-version",
                                             "not-this-model", "check-failed", "check-failed"};
  // Each pass finds the next "verdict" and then moves rest one character past it, so the following
  // find reaches the next drive. This relies on a listing giving its drives in bus order.
  std::string rest = run.document;
  for (const std::string& verdict : verdicts) {
    const std::size_t at = rest.find("\"verdict\": ");
    ASSERT_NE(at, std::string::npos) << run.document;
    EXPECT_EQ(Field(rest.substr(at), "verdict"), "\"" + verdict + "\"");
    rest = rest.substr(at + 1);
  }
  // The text pads its columns. 0:4 is the fifth drive, the one with the other region.
  EXPECT_NE(run.text.find("0:4  VYK      CD-RW CRX4       DU05  check-failed: its region "
                          "identifiers differ from the firmware's"),
            std::string::npos)
      << run.text;
  EXPECT_NE(run.text.find("check-failed: its flash is not 2 MiB"), std::string::npos);
}

// ---- each drive on its own

// Address and outcome of each drive of an update's document, or address and verdict of a
// listing's, in the document's order.
std::vector<std::pair<std::string, std::string>> DriveWords(const std::string& document,
                                                            const char* key) {
  // Parses the document and pairs each drive's address with the given key. A document that does
  // not parse gives a single pair that carries its text, so the failing comparison shows it. at()
  // throws std::out_of_range when a drive lacks the key, which gtest reports as a failure.
  std::vector<std::pair<std::string, std::string>> words;
  const std::optional<Value> doc = json_check::Reader(document).Document();
  if (!doc)
    return {{"not a document", document}};
  for (const Value& drive : doc->object.at("drives").array)
    words.emplace_back(drive.object.at("address").string, drive.object.at(key).string);
  return words;
}

// These helpers take a configuration by value and return the changed copy, so they compose, as in
// BlockOf(0x80, DriveAt("DU05")). A drive held elsewhere is reported as busy, under an address
// that begins "simulated drive".
DriveConfig Held(DriveConfig d) {
  d.heldElsewhere = true;
  return d;
}
// A drive whose block 7 carries this region character fails its checks with kGateReason.
DriveConfig GateRefuses(DriveConfig d) {
  d.regionCharacter = 'x';
  return d;
}
DriveConfig OtherRegion(DriveConfig d) {
  d.regionPairs = scenario::kOtherRegion;
  return d;
}
// 1 MiB of flash, where the checks ask for 2 MiB.
DriveConfig SmallFlash(DriveConfig d) {
  d.flashSize = 0x100000;
  return d;
}

// The length of the vendor block the drive answers. The comparison below shows that a candidate
// whose length differs from the one the run asks for fails its checks.
DriveConfig BlockOf(std::uint16_t length, DriveConfig d) {
  d.vendorBlockLength = length;
  return d;
}

// One bus run with its expected per-drive outcomes, overall status and outcome, and the revisions
// in bus order at the end.
struct PerDriveCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<DriveConfig> drives;
  // Address and outcome of each drive, in the document's order (the passes go from the last
  // candidate; drives that failed their checks come first, busy ones last).
  std::vector<std::pair<std::string, std::string>> outcomes;
  int status;
  const char* outcome;
  std::vector<std::string> revisions;  // at the end
};

class ConsolePerDrive : public testing::TestWithParam<PerDriveCase> {};

void PrintTo(const PerDriveCase& c, std::ostream* out) {
  *out << c.name;
}

// The per-drive outcomes are compared as an ordered list, so the order of the document counts as
// much as the words.
TEST_P(ConsolePerDrive, EveryMatchingDriveIsVisitedAndReportedOnItsOwn) {
  const PerDriveCase& c = GetParam();
  std::vector<std::string> arguments = c.arguments;
  arguments.push_back("--json");
  const ConsoleRun run = RunConsole(arguments, c.drives);
  EXPECT_EQ(run.status, c.status) << run.text;
  EXPECT_EQ(DriveWords(run.document, "outcome"), c.outcomes) << run.text;
  EXPECT_EQ(Field(run.document, "outcome"), std::string("\"") + c.outcome + "\"");
  EXPECT_EQ(run.revisions, c.revisions);
  EXPECT_EQ(SchemaProblems(run.document), std::vector<std::string>{});
}

// The reason shown both on the console and in the document for a drive built with GateRefuses.
const std::string kGateReason = "its block 7 marks a drive that this firmware must not go to";

// Worked orders: with DU07 at 0:0 and DU05 at 0:1, the document gives 0:1 updated first, then 0:0
// declined. A drive that failed its checks comes first and a busy one last. One such drive makes
// the status 1 ("failed") even when another drive was updated.
INSTANTIATE_TEST_SUITE_P(
    Buses, ConsolePerDrive,
    testing::Values(PerDriveCase{"CurrentBesideOld",
                                 {"--update", "--yes"},
                                 {DriveAt("DU07"), DriveAt("DU05")},
                                 {{"0:1", "updated"}, {"0:0", "declined"}},
                                 0,
                                 "updated",
                                 {"DU07", "DU07"}},
                    PerDriveCase{"OldBesideCurrent",
                                 {"--update", "--yes"},
                                 {DriveAt("DU05"), DriveAt("DU07"), DriveAt("DU09")},
                                 {{"0:2", "declined"}, {"0:1", "declined"}, {"0:0", "updated"}},
                                 0,
                                 "updated",
                                 {"DU07", "DU07", "DU09"}},
                    PerDriveCase{"EveryOneCurrent",
                                 {"--update", "--yes"},
                                 {DriveAt("DU07"), DriveAt("DU07")},
                                 {{"0:1", "declined"}, {"0:0", "declined"}},
                                 3,
                                 "nothing-to-do",
                                 {"DU07", "DU07"}},
                    PerDriveCase{"GateRefusedBesideAGoodDrive",
                                 {"--update", "--yes"},
                                 {GateRefuses(DriveAt("DU05")), DriveAt("DU03")},
                                 {{"0:0", "check-failed"}, {"0:1", "updated"}},
                                 1,
                                 "failed",
                                 {"DU05", "DU07"}},
                    PerDriveCase{"OtherRegionAfterAGoodDrive",
                                 {"--update", "--yes"},
                                 {DriveAt("DU05"), OtherRegion(DriveAt("DU05"))},
                                 {{"0:1", "check-failed"}, {"0:0", "updated"}},
                                 1,
                                 "failed",
                                 {"DU07", "DU05"}},
                    PerDriveCase{"SmallFlashSelectedFirst",
                                 {"--update", "--yes"},
                                 {SmallFlash(DriveAt("DU05")), DriveAt("DU05")},
                                 {{"0:0", "check-failed"}, {"0:1", "updated"}},
                                 1,
                                 "failed",
                                 {"DU05", "DU07"}},
                    PerDriveCase{"EveryOneFailsItsChecks",
                                 {"--update", "--yes"},
                                 {GateRefuses(DriveAt("DU05")), OtherRegion(DriveAt("DU05"))},
                                 {{"0:0", "check-failed"}, {"0:1", "check-failed"}},
                                 1,
                                 "failed",
                                 {"DU05", "DU05"}},
                    PerDriveCase{"HeldBesideAGoodDrive",
                                 {"--update", "--yes"},
                                 {Held(DriveAt("DU05")), DriveAt("DU05")},
                                 {{"0:1", "updated"}, {"simulated drive 0:0", "busy"}},
                                 1,
                                 "failed",
                                 {"DU05", "DU07"}},
                    PerDriveCase{"OnlyAHeldDrive",
                                 {"--update", "--yes"},
                                 {Held(DriveAt("DU05")), OtherMakersDrive()},
                                 {{"simulated drive 0:0", "busy"}},
                                 1,
                                 "failed",
                                 {"DU05", "1.02"}},
                    PerDriveCase{
                        "DryRunOverSeveral",
                        {"--update", "--yes", "--dry-run"},
                        {DriveAt("DU05"), DriveAt("DU07"), DriveAt("DU03")},
                        {{"0:2", "would-update"}, {"0:1", "declined"}, {"0:0", "would-update"}},
                        0,
                        "would-update",
                        {"DU05", "DU07", "DU03"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both reasons reach the console. The busy line has no "->" because only the drive's current
// revision is shown.
TEST(ConsoleUpdate, AFailedCheckAndABusyDriveSayWhy) {
  const ConsoleRun run = RunConsole({"--update", "--yes", "--json"},
                                    {GateRefuses(DriveAt("DU05")), Held(DriveAt("DU05"))});
  EXPECT_NE(run.text.find("0:0  VYK CD-RW CRX4  DU05 -> DU05  check-failed: " + kGateReason),
            std::string::npos)
      << run.text;
  EXPECT_NE(run.text.find("simulated drive 0:1  VYK CD-RW CRX4  DU05  busy: another program "
                          "holds it"),
            std::string::npos)
      << run.text;
  // The document carries the gate reason with JSON escaping.
  EXPECT_NE(run.document.find("\"reason\": " + app::JsonString(kGateReason)), std::string::npos);
}

// What --list says of each drive is what --update then does to it.
TEST(ConsoleList, EachVerdictIsWhatUpdateDoes) {
  // Maps each listing verdict to the update outcome it must become. not-this-model and no-answer
  // are absent, so those drives must not appear in the update's document at all.
  const std::map<std::string, std::string> done = {
      {"update", "updated"},
      {"same-version", "declined"},
      {"older-version", "declined"},
      {"check-failed", "check-failed"},
      {"busy", "busy"},
  };
  struct Bus {
    std::vector<DriveConfig> drives;
    std::vector<aspi::sim::Fault> faults{};
  };
  const std::vector<Bus> buses = {
      {{DriveAt("DU07"), DriveAt("DU05")}},
      {{GateRefuses(DriveAt("DU05")), DriveAt("DU03")}},
      {{OtherMakersDrive(), DriveAt("DU09"), OtherRegion(DriveAt("DU05"))}},
      {{Held(DriveAt("DU05")), SmallFlash(DriveAt("DU05")), DriveAt("DU06")}},
      // The drive that does not answer its first INQUIRY is still a drive of the model.
      {{DriveAt("DU05"), DriveAt("DU05")},
       {aspi::sim::FailWithSense(CommandKind::Inquiry, 1, aspi::sim::sense::kPowerOnReset)}},
      // Every candidate's block is read with the length the last one gives.
      {{BlockOf(0x80, DriveAt("DU05")), BlockOf(0x100, DriveAt("DU05"))}},
      {{BlockOf(0x100, DriveAt("DU05")), BlockOf(0x80, DriveAt("DU05"))}},
  };
  // Each bus runs once as a listing and once as an update, with the same drives and faults.
  for (const Bus& bus : buses) {
    const ConsoleRun list = RunConsole({"--list", "--json"}, bus.drives, {}, bus.faults);
    const ConsoleRun update =
        RunConsole({"--update", "--yes", "--json"}, bus.drives, {}, bus.faults);
    std::map<std::string, std::string> expected;
    for (const auto& [address, verdict] : DriveWords(list.document, "verdict")) {
      if (done.count(verdict) != 0)
        expected[address] = done.at(verdict);
    }
    const auto words = DriveWords(update.document, "outcome");
    // The outcomes are compared as maps keyed by address, so the update's visiting order does not
    // matter here and only the word for each drive counts.
    const std::map<std::string, std::string> outcomes(words.begin(), words.end());
    EXPECT_EQ(outcomes, expected) << list.text << update.text;
  }
}

// Two faults a user found: the listing called a drive whose INQUIRY failed "no-answer" and
// Update then wrote it; and it called two drives whose blocks differ in length "update" while
// Update stopped at the first, which is asked for the second one's length.
TEST(ConsoleList, SaysWhatUpdateDoesWhereTheyOnceDiffered) {
  // The first INQUIRY is answered with a power-on reset unit attention; the drive still counts as
  // this model, is listed as "update" and is then written.
  const std::vector<aspi::sim::Fault> firstInquiryFails = {
      aspi::sim::FailWithSense(CommandKind::Inquiry, 1, aspi::sim::sense::kPowerOnReset)};
  const ConsoleRun silent =
      RunConsole({"--list", "--json"}, {DriveAt("DU05")}, {}, firstInquiryFails);
  EXPECT_EQ(DriveWords(silent.document, "verdict"),
            (std::vector<std::pair<std::string, std::string>>{{"0:0", "update"}}));
  EXPECT_EQ(Field(silent.document, "thisModel"), "true");
  EXPECT_EQ(RunConsole({"--update", "--yes"}, {DriveAt("DU05")}, {}, firstInquiryFails).revisions,
            std::vector<std::string>{"DU07"});

  // The last candidate, 0:1, gives 0x100, so 0:0, which answers only 0x80, fails its check. 0:1 is
  // updated, and 0:0 keeps DU05 in both the listing and the update.
  const std::vector<DriveConfig> lengths = {BlockOf(0x80, DriveAt("DU05")),
                                            BlockOf(0x100, DriveAt("DU05"))};
  const ConsoleRun list = RunConsole({"--list", "--json"}, lengths);
  EXPECT_EQ(DriveWords(list.document, "verdict"), (std::vector<std::pair<std::string, std::string>>{
                                                      {"0:0", "check-failed"}, {"0:1", "update"}}));
  EXPECT_NE(list.text.find("0:0  VYK      CD-RW CRX4       DU05  check-failed: it does not "
                           "answer its block read with the length"),
            std::string::npos)
      << list.text;
  const ConsoleRun update = RunConsole({"--update", "--yes", "--json"}, lengths);
  EXPECT_EQ(DriveWords(update.document, "outcome"),
            (std::vector<std::pair<std::string, std::string>>{{"0:0", "check-failed"},
                                                              {"0:1", "updated"}}));
  EXPECT_EQ(update.revisions, (std::vector<std::string>{"DU05", "DU07"}));
}

// An end asked for while the first drive is written (Ctrl-C, SIGTERM) lets that drive finish
// and starts no other.
class EndAskedDuringTheFirstDrive final : public ui::console::CriticalWork {
 public:
  // Work begins on the first drive, and from then on an end counts as requested. Since the passes
  // start at the last candidate, 0:2 is the drive that finishes.
  void Begin(const std::string&, const std::string&) override { began = true; }
  bool End() override { return began; }
  bool EndRequested() const override { return began; }
  bool began = false;
};

TEST(ConsoleUpdate, AnEndAskedForDuringADriveStartsNoOther) {
  // Handed to RunConsole as its sixth argument in place of the console's own handling of Ctrl-C
  // and SIGTERM.
  EndAskedDuringTheFirstDrive critical;
  const ConsoleRun run =
      RunConsole({"--update", "--yes", "--json"},
                 {DriveAt("DU05"), DriveAt("DU05"), DriveAt("DU05")}, {}, {}, {}, &critical);
  // Status 1 and outcome "interrupted": one drive reached DU07 and the other two are "not-started"
  // and keep DU05.
  EXPECT_EQ(run.status, app::kExitFailed);
  EXPECT_EQ(DriveWords(run.document, "outcome"),
            (std::vector<std::pair<std::string, std::string>>{
                {"0:2", "updated"}, {"0:1", "not-started"}, {"0:0", "not-started"}}));
  EXPECT_EQ(run.revisions, (std::vector<std::string>{"DU05", "DU05", "DU07"}));
  EXPECT_EQ(Field(run.document, "outcome"), "\"interrupted\"");
}

TEST(ConsoleUpdate, RefusedAndFailedRunsStillWriteTheirDocument) {
  // RefusedRun and FailedRun build their documents without any bus, so a script gets a document
  // even when no drive was reached.
  app::ConsoleOptions options;
  options.action = app::ConsoleOptions::Action::kUpdate;
  options.json = true;
  tools::TestSlots slots;
  const image::ImageState image = tools::MakeTestImageState(slots, {});
  const app::ConsoleResult refused = app::RefusedRun(options, image, "test", "no terminal");
  EXPECT_EQ(refused.status, app::kExitUsage);
  EXPECT_EQ(Field(refused.document, "outcome"), "\"refused\"");
  EXPECT_EQ(SchemaProblems(refused.document), std::vector<std::string>{});
  const app::ConsoleResult failed = app::FailedRun(options, image, "test", "out of memory");
  EXPECT_EQ(failed.status, app::kExitFailed);
  EXPECT_EQ(Field(failed.document, "outcome"), "\"failed\"");
  // The failure's own words go into the document.
  EXPECT_NE(failed.document.find("\"out of memory\""), std::string::npos);
  EXPECT_EQ(SchemaProblems(failed.document), std::vector<std::string>{});
}

// Every byte a drive names itself with reaches a person as text: no control byte, nothing from
// 7Fh up; a script gets each byte back from the document. (The identification ends at a zero
// byte, as it always has.)
TEST(ConsoleText, DriveTextsAreShownNeverObeyed) {
  // A quote and a backslash, then every byte from 01h to 1Fh and from 7Fh to FFh: 2 + 31 + 129 =
  // 162 bytes. The zero byte is left out.
  std::string bytes = "\"\\";
  for (int b = 0x01; b < 0x100; ++b) {
    if (b < 0x20 || b >= 0x7F)
      bytes += static_cast<char>(b);
  }
  std::vector<DriveConfig> drives;
  // 162 bytes in pieces of 24 give seven drives. Each drive gets 8 bytes as its vendor and the
  // rest as its product; the last piece, 18 bytes, gives 8 and 10.
  for (std::size_t at = 0; at < bytes.size(); at += 24) {
    DriveConfig d = OtherMakersDrive();
    const std::string text = bytes.substr(at, 24);
    d.identity.vendor = text.substr(0, 8);
    d.identity.product = text.size() > 8 ? text.substr(8) : "\x1b[8m";
    drives.push_back(d);
  }
  ASSERT_LE(drives.size(), 8u);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--list", "--json"},
        std::vector<std::string>{"--update", "--yes", "--json"}}) {
    const ConsoleRun run = RunConsole(arguments, drives);
    // Whatever the drives name themselves, every byte printed is a newline or in the range 20h to
    // 7Eh.
    for (const char c : run.text) {
      const auto byte = static_cast<std::uint8_t>(c);
      EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte < 0x7F)) << arguments[0] << ": " << +byte;
    }
    const std::optional<Value> doc = json_check::Reader(run.document).Document();
    ASSERT_TRUE(doc) << run.document;
    // An update's document lists no drive of another maker, so the identities can be compared only
    // in a listing.
    if (arguments[0] != "--list")
      continue;  // an update reports no drive of another maker
    // The first vendor begins with a quote, a backslash, 01h and 02h. The quote prints as itself,
    // the backslash doubled, and each control byte as \x with two hex digits.
    EXPECT_NE(run.text.find("\"\\\\x01\\x02"), std::string::npos) << run.text;
    ASSERT_EQ(doc->object.at("drives").array.size(), drives.size());
    // The document's strings give back every byte of each identity.
    for (std::size_t i = 0; i < drives.size(); ++i) {
      const auto& drive = doc->object.at("drives").array[i].object;
      EXPECT_EQ(drive.at("vendor").string, drives[i].identity.vendor) << i;
      EXPECT_EQ(drive.at("product").string, drives[i].identity.product) << i;
    }
  }
}

TEST(ConsoleText, PrintableEscapesEveryByteThatIsNotText) {
  EXPECT_EQ(ui::Printable("VYK CD-RW"), "VYK CD-RW");
  // The explicit length of 10 keeps the zero byte. Non-text bytes become \x with two uppercase hex
  // digits, newline included (0A); plain text passes unchanged.
  EXPECT_EQ(ui::Printable(std::string("a\0b\x1b[8m\x7f\xe9\n", 10)),
            "a\\x00b\\x1B[8m\\x7F\\xE9\\x0A");
}

TEST(ConsoleJson, DriveTextsStayInsideTheirStrings) {
  // A quote and a backslash are each escaped with a backslash.
  EXPECT_EQ(app::JsonString("VYK\"\\x"), "\"VYK\\\"\\\\x\"");
  EXPECT_EQ(app::JsonString(std::string("a\nb\x01\x7f\xe9", 6)), "\"a\\nb\\u0001\\u007f\\u00e9\"");
}

// An argument list, program name first, and the kind of command line it should parse to.
struct UsageCase {
  std::vector<const char*> argv;
  app::CommandLine::Kind kind;
};

TEST(ConsoleCommandLine, ConsoleOptionsAreCheckedWhileTheWindowIgnoresWhatItAlwaysIgnored) {
  // No argument, or a stray single-dash one, opens the window. --help wins over --list. Two
  // actions, --yes without --update, --dry-run with --list and a stray positional argument are
  // usage errors.
  const UsageCase cases[] = {
      {{"brisolt"}, app::CommandLine::Kind::kWindow},
      {{"brisolt", "-stray"}, app::CommandLine::Kind::kWindow},
      {{"brisolt", "--list", "--help"}, app::CommandLine::Kind::kHelp},
      {{"brisolt", "--list"}, app::CommandLine::Kind::kConsole},
      {{"brisolt", "--list", "--update"}, app::CommandLine::Kind::kUsageError},
      {{"brisolt", "--yes"}, app::CommandLine::Kind::kUsageError},
      {{"brisolt", "--list", "--yes"}, app::CommandLine::Kind::kUsageError},
      {{"brisolt", "--list", "--dry-run"}, app::CommandLine::Kind::kUsageError},
      {{"brisolt", "--update", "stray"}, app::CommandLine::Kind::kUsageError},
      {{"brisolt", "--update", "--dry-run", "--json"}, app::CommandLine::Kind::kConsole},
  };
  for (const UsageCase& c : cases) {
    // argc is counted from the vector, which includes the program's name.
    const app::CommandLine line =
        app::ParseCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(line.kind, c.kind) << c.argv.back();
    // A problem text is given exactly when the line is a usage error, and is empty for every other
    // kind.
    EXPECT_EQ(line.problem.empty(), c.kind != app::CommandLine::Kind::kUsageError);
  }
}

}  // namespace
