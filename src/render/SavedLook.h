#pragma once

#include "render/PreviewMode.h"
#include "render/ViewerLighting.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sculptory::core {
class UserDefaults;
}

namespace sculptory::render {

// The look every newly opened model starts from, kept in the user's defaults.
struct SavedLook {
    static constexpr const char* kDefaultsKey = "look.defaultForNewModels";

    ViewerLighting lighting;
    QString material = QStringLiteral("Textured"); // a PreviewMode raw value, not checked
    bool groundShadow = false;

    bool operator==(const SavedLook&) const = default;

    // The mode a screen starts in: the mode named by `material`, else textured.
    PreviewMode mode() const;

    // JSON with the keys "lighting", "material" and "groundShadow"; nothing when a number
    // cannot be written as JSON.
    std::optional<QByteArray> encoded() const;
    // All three keys are required; nothing when the bytes are no saved look.
    static std::optional<SavedLook> decoded(const QByteArray& bytes);

    // Replaces the stored look. When the look cannot be encoded nothing is stored and the
    // previous look stays.
    void save(core::UserDefaults& defaults) const;
    void save() const;

    // The stored look, read afresh on every call; the default look when nothing usable is
    // stored (a broken stored look is dropped as a whole).
    static SavedLook current(const core::UserDefaults& defaults);
    static SavedLook current();
};

} // namespace sculptory::render
