#pragma once

#include <string>

// The import library's parse lives in a plug-in (src/scene/plugin/), loaded the first time a
// model needs it: the library is large, and every program that reads only glTF, USD, STL,
// PLY or OBJ would otherwise pay for loading and relocating it at each start.
namespace sculptory::scene::detail {

// The plug-in's one entry, found by kParseModelSymbol: parses `file` with every file it
// names looked up only inside the canonical folder `root`, and puts in `reply` the encoded
// ImportedScene (true) or the library's reason for failing (false). Plain library code and
// POSIX calls only: it runs in the forked child of IsolatedRun.h.
using ParseModel = bool (*)(const char* root, const char* file, std::string* reply);
inline constexpr char kParseModelSymbol[] = "sculptoryParseModel";

// The entry, the plug-in loaded on the first call (call it before forking: loading takes
// locks); null when the plug-in cannot be loaded, with the loader's reason in `why`.
ParseModel assimpParser(std::string* why = nullptr);

} // namespace sculptory::scene::detail
