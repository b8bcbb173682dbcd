// Corla's start-up steps that come before any window: the log file.
#pragma once

namespace corla {

// Sends the log to "corla.log" in the shared folder (created when
// missing), started anew, every line with its thread id and time; the
// lines logged before it are written after "Main UI thread Id = ..." as
// "Early message: ..." lines. Throws when the folder cannot be made.
void SetUpLogFile();

}  // namespace corla
