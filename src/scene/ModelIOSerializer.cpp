#include "scene/ModelIOSerializer.h"

namespace sculptory::scene::ModelIOSerializer {

std::recursive_mutex& lock()
{
    // Created on first use; never destroyed, so work still running at exit cannot outlive it.
    static auto* const mutex = new std::recursive_mutex;
    return *mutex;
}

} // namespace sculptory::scene::ModelIOSerializer
