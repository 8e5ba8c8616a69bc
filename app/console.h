// The program on a console: the listing of what Update would do, or the whole update of every
// matching drive, with the window's own form, start-up and sequence on the console widget set.
// What a script reads (the JSON document, the exit status) is made here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "image/image.h"
#include "os/os.h"
#include "ui/console/console.h"

namespace app {

// The answers the options give to the program's questions; none leaves one to a person.
ui::console::ConsoleWidgetSet::Policy PolicyFor(const ConsoleOptions& options);

// Why the run may not start at all, before anything loads: an update that would have to ask
// and has nobody to ask.
std::optional<std::string> Refusal(const ConsoleOptions& options,
                                   const ui::console::Terminal& terminal);

struct ConsoleResult {
  int status = kExitUpdated;
  // The JSON document with --json; empty without.
  std::string document;
};

// The document of a run that was refused before it began (status 2, outcome "refused"), and of
// one that ended with an error the program did not expect (status 1); empty without --json.
ConsoleResult RefusedRun(const ConsoleOptions& options, const image::ImageState& image,
                         std::string_view version, std::string_view reason);
ConsoleResult FailedRun(const ConsoleOptions& options, const image::ImageState& image,
                        std::string_view version, std::string_view error);

// Runs the option's action on the widget set (built with PolicyFor(options)); `version` is
// what --version says of the program.
ConsoleResult RunConsole(const ConsoleOptions& options, ui::console::ConsoleWidgetSet& widgets,
                         os::Services& services, const image::ImageState& image,
                         std::string_view version);

}  // namespace app
