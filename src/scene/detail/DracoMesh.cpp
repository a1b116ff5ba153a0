/*
 * Looks up the Draco decoder's entry in its plug-in and hands on the loader's reason.
 */
#include "scene/detail/DracoMesh.h"

#include "core/PluginLibrary.h"

namespace sculptory::scene::detail {

DecodeDracoMesh dracoDecoder(std::string* why)
{
    return core::pluginFunction<DecodeDracoMesh>(SCULPTORY_DRACO_PLUGIN, kDecodeDracoSymbol, why);
}

} // namespace sculptory::scene::detail
