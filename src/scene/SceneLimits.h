#pragma once

#include "core/Result.h"
#include "scene/Scene.h"

#include <QString>

#include <cstdint>
#include <optional>

// The two limits every reader holds a scene to, whatever its format, so that a small file
// can neither nest its parts past what the walks, the writers and the peers that read our
// files handle, nor repeat one part into more geometry than memory holds.
namespace sculptory::scene::SceneLimits {

// Levels of nodes below the root. Our USD layers nest one prim per node, and our own USD
// reader (like other tools') reads prims some 200 levels deep: the cap leaves room for the
// layer's root and a mesh's subsets. No model a modelling tool writes comes near it.
constexpr int kDeepestNesting = 150;

// Triangles once every placement of a part is counted (a 3MF build item or component, a glTF
// node naming a mesh another node names too). Every import writes each placement out in
// full, so this is what an import costs; about 2 GB to hold and write.
constexpr std::int64_t kMostRepeatedTriangles = 10'000'000;

// Why `scene` is more than Sculptory opens, as a reader's reason ("it nests its parts more
// than 150 levels deep, …"), or nothing. Triangles repeated by placements count against
// kMostRepeatedTriangles only when the repeats make the difference: a scene that holds many
// triangles once each is bounded by its file's size.
std::optional<QString> exceeded(const Scene& scene);

// What a reader read from `path`, or the unreadable-model error that names the limit it
// exceeds. Every reader's `read` ends with it.
core::Result<Scene> checked(core::Result<Scene> read, const QString& path);

// The reasons `exceeded` gives, for readers that find out earlier.
QString tooDeepReason();
QString tooRepeatedReason();

} // namespace sculptory::scene::SceneLimits
