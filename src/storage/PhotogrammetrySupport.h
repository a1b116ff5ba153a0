#pragma once

// Photo Scan runs on the COLMAP command-line tools; it is available when they are installed.
namespace sculptory::storage::PhotogrammetrySupport {

// True when "colmap" is found on the search path and answers its help command. Starts a
// child process and waits for it (at most a few seconds): call it off the GUI thread.
bool isAvailable();

} // namespace sculptory::storage::PhotogrammetrySupport
