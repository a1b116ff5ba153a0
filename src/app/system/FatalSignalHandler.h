#pragma once

#include <QString>

// Leaves a crash report of the application in its crash folder when it dies of a fatal
// signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), for the next launch to offer.
//
// Everything the handler needs is prepared at install(): the report file is opened (under
// a hidden name the crash scan ignores), its header is written, the final name is worked
// out, the unwinder is loaded and an alternate signal stack set up for the installing
// (GUI) thread, so that its stack overflowing can be reported too. At the signal, the handler only writes the signal's name
// and the backtrace to the open file and renames it to its final name: write, backtrace
// and rename, nothing that allocates or locks. The signal is then raised again with the
// default action, so the process still ends as the signal would have ended it.
namespace sculptory::app::FatalSignalHandler {

// Installs the handler for this process. `version` goes into the report. Also removes
// the unfinished files of earlier runs that ended without a crash and without a clean
// exit (killed). False when the folder or the file cannot be made; nothing is installed
// then.
bool install(const QString& crashFolder, const QString& version);

// At a clean exit: puts the default actions back and removes the unused report file.
void uninstall();

// The report file the handler writes now (its hidden name); empty when not installed.
QString pendingPath();

} // namespace sculptory::app::FatalSignalHandler
