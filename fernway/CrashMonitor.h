#pragma once

#include "PendingCrash.h"

#include <QString>

#include <optional>

// Crash capture: once switched on, an uncaught C++ exception or a fatal signal (SIGABRT,
// SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGTRAP) leaves one record, the pending crash, in
// "pending-crash.json" under the user's data folder ("Fernway"), which the next run reads.
//
// The signal path runs inside the dying process: its records are encoded when the capture
// is switched on, and the handler only opens, writes and closes a file before the signal
// goes on to whatever handled it before (by default, ending the process). It runs on an
// alternate stack, so a stack overflow is recorded too.
namespace fernway::CrashMonitor {

// Switches the capture on; only the first call in a process does anything.
void install();

// The pending crash, or nothing. A file that is not a record is deleted. A signal record has
// no time of its own: it gets the file's modification time.
std::optional<PendingCrash> load();

// Deletes the pending crash; no file is no error.
void clear();

QString filePath();

// "SIGSEGV" for SIGSEGV and the other captured signals; "SIG" and the number otherwise.
QString signalName(int signal);

} // namespace fernway::CrashMonitor
