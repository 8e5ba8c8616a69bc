// The process's standard streams made safe before anything else runs. A program started with
// descriptor 0, 1 or 2 closed would give that number to the next file it opens (a drive's node,
// the manager library), and text meant for a terminal would go into it; each closed one is
// opened on the null device instead. A reader that goes away (a pipe into `head`, a dropped
// ssh session) must not end the process in the middle of a drive's flash: a write to it fails
// and is seen as a failed write, never as a signal.
#pragma once

namespace os {

void PrepareStandardStreams();

}  // namespace os
