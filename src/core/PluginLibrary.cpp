/*
 * Finds, loads and remembers plug-in modules, then looks up entries in them. The first request for
 * a file tries its candidate paths in order and stores the outcome in a map shared by all callers;
 * later requests go straight to the symbol lookup.
 */
#include "core/PluginLibrary.h"

#include <climits>
#include <map>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace sculptory::core {

namespace {

std::string programFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string program(path, std::size_t(length));
    return program.substr(0, program.rfind('/'));
}

std::vector<std::string> candidates(const std::string& file)
{
    const std::string folder = programFolder();
    return {folder + '/' + file, folder + "/" SCULPTORY_PLUGIN_FOLDER_FROM_PROGRAM "/" + file,
            SCULPTORY_BUILD_FOLDER "/" + file};
}

struct Loaded {
    void* library = nullptr;
    std::string failure;
};

Loaded load(const std::string& file)
{
    Loaded found;
    for (const std::string& path : candidates(file)) {
        // RTLD_NOW makes unresolved functions fail here rather than at a later call.
        if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            found.library = library;
            return found;
        }
        if (found.failure.empty())
            found.failure = dlerror();
    }
    return found;
}

} // namespace

void* pluginEntry(const char* file, const char* symbol, std::string* why)
{
    static std::mutex mutex;
    // A failed load is remembered too: later calls report the same reason without trying again.
    static std::map<std::string, Loaded> plugins; // never unloaded
    // Held during loading as well, so two threads cannot load the same file twice.
    const std::lock_guard lock(mutex);
    auto [entry, inserted] = plugins.try_emplace(file);
    if (inserted)
        entry->second = load(file);
    const Loaded& plugin = entry->second;
    if (!plugin.library) {
        if (why)
            *why = plugin.failure;
        return nullptr;
    }
    void* address = dlsym(plugin.library, symbol);
    if (!address && why)
        *why = std::string(file) + " has no entry " + symbol;
    return address;
}

} // namespace sculptory::core
