#pragma once

#include <mutex>

// The process-wide scene access lock. Every operation that loads, renders or writes a
// scene takes it for its whole run, so that no two scene operations overlap. It is
// recursive: an operation that holds it may call another that takes it. Readers and
// writers of this module do not take it; their callers do.
//
// Keep it short: hold it for the scene work itself, never across a wait for another thread
// or a long encode of finished frames.
namespace sculptory::scene::ModelIOSerializer {

std::recursive_mutex& lock();

} // namespace sculptory::scene::ModelIOSerializer
