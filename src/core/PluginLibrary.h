#pragma once

#include <string>

// Our plug-ins: the parts of the program that link a large library (FFmpeg, OpenCV, libheif,
// assimp, Qt WebEngine) built as shared modules of their own and loaded the first time they
// are needed, so that a start loads and relocates none of those libraries.
namespace sculptory::core {

// The address of `symbol` in the plug-in `file` (a file name such as "sculptory-heif.so"),
// looked for beside the program (the build folder), in the installed plug-in folder and in
// the build folder (for the tests, which run from folders below it). A plug-in is loaded
// once and kept for the rest of the run: what it hands out lives in its code. Null when no
// candidate loads or has the entry, with the loader's reason in `why`. Thread-safe; call it
// before forking (loading takes the loader's locks).
void* pluginEntry(const char* file, const char* symbol, std::string* why = nullptr);

// Casts the entry to the function type the plug-in's interface header names.
template <typename Function>
Function pluginFunction(const char* file, const char* symbol, std::string* why = nullptr)
{
    return reinterpret_cast<Function>(pluginEntry(file, symbol, why));
}

} // namespace sculptory::core
