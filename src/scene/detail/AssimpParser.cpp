#include "scene/detail/AssimpParser.h"

#include <climits>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace sculptory::scene::detail {

namespace {

std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string program(path, std::size_t(length));
    return program.substr(0, program.rfind('/'));
}

// Where the plug-in may lie: beside the program (the build folder), in the library folder of
// an installed program (relative to its program folder), and in the build folder, for the
// tests that run from folders below it.
std::vector<std::string> candidates()
{
    const std::string folder = programFolder();
    return {folder + "/" SCULPTORY_ASSIMP_PLUGIN, folder + "/" SCULPTORY_PLUGIN_FOLDER_FROM_PROGRAM "/" SCULPTORY_ASSIMP_PLUGIN,
            SCULPTORY_BUILD_FOLDER "/" SCULPTORY_ASSIMP_PLUGIN};
}

struct Plugin {
    ParseModel parse = nullptr;
    std::string failure;
};

// Loaded once and kept for the rest of the run.
const Plugin& plugin()
{
    static const Plugin loaded = [] {
        Plugin found;
        for (const std::string& path : candidates()) {
            void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!library) {
                if (found.failure.empty())
                    found.failure = dlerror();
                continue;
            }
            found.parse = reinterpret_cast<ParseModel>(dlsym(library, kParseModelSymbol));
            if (found.parse)
                return found;
            found.failure = path + " has no entry " + kParseModelSymbol;
            dlclose(library);
        }
        return found;
    }();
    return loaded;
}

} // namespace

ParseModel assimpParser(std::string* why)
{
    const Plugin& loaded = plugin();
    if (!loaded.parse && why)
        *why = loaded.failure;
    return loaded.parse;
}

} // namespace sculptory::scene::detail
