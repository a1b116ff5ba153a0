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

// True when `path` lies strictly inside `root` with every link on its way resolved, even
// while its folders do not exist yet: the deepest folder on the way that exists (a link
// there counts as existing) must resolve to `root` or below it; what does not exist yet
// cannot lead elsewhere. As in isStrictlyInside, the last component itself is not followed.
// Lets a caller check a path before creating anything for it.
bool resolvesInside(const QString& root, const QString& path);

// Creates the folders of `relativeFolder` (a path that joinInside accepts, or "" or ".")
// below the existing folder `root`, one level at a time, each opened relative to the one
// above it without following links (openat and mkdirat with O_NOFOLLOW). A link met on the
// way, even one put there meanwhile, stops the walk before anything is made through it.
// Returns 0, or the error number: ELOOP when a link stands on the way, ENOTDIR when a file
// does, and the system's error when a folder cannot be opened or made.
int makeFoldersInside(const QString& root, const QString& relativeFolder);

} // namespace sculptory::core::PathSafety
