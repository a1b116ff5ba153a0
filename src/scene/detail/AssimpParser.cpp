/*
 * Asks the shared plug-in loader for the parse entry, typed as ParseModel.
 */
#include "scene/detail/AssimpParser.h"

#include "core/PluginLibrary.h"

namespace sculptory::scene::detail {

ParseModel assimpParser(std::string* why)
{
    return core::pluginFunction<ParseModel>(SCULPTORY_ASSIMP_PLUGIN, kParseModelSymbol, why);
}

} // namespace sculptory::scene::detail
