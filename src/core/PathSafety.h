#pragma once

#include <QString>

#include <optional>

// The one gate for paths that come from outside (archives, engine output, hub listings, job
// records, project manifests, names typed by the user).
namespace sculptory::core::PathSafety {

// True when `name` is one plain file-name component: not empty, not "." or "..", no "/" and
// no NUL character.
bool isSingleComponent(const QString& name);

// Lexically joins a relative path from outside onto `root` and returns the absolute,
// cleaned result, or none when the relative path is absolute, empty, has a ".." component,
// or would otherwise leave the root.
std::optional<QString> joinInside(const QString& root, const QString& relativePath);

// True when `path` lies strictly inside `root` once symbolic links are resolved: the
// canonical path of the parent folder of `path` must be `root`'s canonical path or lie
// below it. A link inside the root pointing elsewhere is therefore judged by where it leads
// only when it is a folder on the way; the last component itself is not followed, so a link
// can be removed without touching what it points to.
bool isStrictlyInside(const QString& root, const QString& path);

} // namespace sculptory::core::PathSafety
