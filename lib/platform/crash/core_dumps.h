// Core files of the app's processes: never written. The memory of a running
// Pennalo holds the bearer tokens of its accounts and, while the student
// signs in, a typed password; a core file would keep them on disk (or hand
// them to a system crash collector). Crashes are captured by the crash
// reporter instead, which scrubs what it sends.
#pragma once

namespace pennalo::crash {

// Sets the core-file size limit to 0 and marks the process as not dumpable
// (which also covers a core pattern that pipes to a collector). Call once,
// early, in every process that runs the app code (the foreground entry, the
// background runner). Returns false when either could not be set.
bool disableCoreDumps();

}  // namespace pennalo::crash
