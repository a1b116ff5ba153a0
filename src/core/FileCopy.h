#pragma once

#include <QByteArray>

#include <sys/types.h>

// Copies a file so that a failure names its real cause. The standard library's copy
// (std::filesystem::copy_file) reports a copy cut short by a full disk as an input/output
// error; here the error number that stopped the copy is handed back as it came, so that the
// user reads "No space left on device".
namespace sculptory::core::FileCopy {

// Copies the bytes of one open file into another from both files' current offsets: the
// kernel copies where it can (copy_file_range), plain reads and writes elsewhere (between
// file systems it cannot copy across). Returns 0, or the error number that stopped it.
int copyContents(int source, int target);

// Copies the regular file `from` to a new file `to` with the permissions `mode`. Neither is
// followed when it is a symbolic link, and an existing `to` is never replaced. Returns 0,
// or the error number of the step that failed; a full disk may show only when the last
// blocks are written out at close, and is caught there too. A partly written `to` is left
// for the caller to remove.
int copyFile(const QByteArray& from, const QByteArray& to, mode_t mode);

} // namespace sculptory::core::FileCopy
