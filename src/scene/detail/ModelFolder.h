#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The folder a model file lies in, as the only place its outside references (glTF buffers
// and images, OBJ material libraries and textures) may be read from. A reference that
// leads elsewhere, by "..", an absolute path or a symbolic link, reads as missing.
namespace sculptory::scene::detail {

class ModelFolder {
public:
    explicit ModelFolder(const QString& folder);

    // True when `path` (absolute, or relative to the model's folder) names a readable file
    // that lies inside the folder once every link is resolved.
    bool contains(const QString& path) const;
    // The file's bytes, or nothing when it is not contained or cannot be read.
    std::optional<QByteArray> read(const QString& path) const;

    const QString& path() const { return m_root; }

private:
    QString resolved(const QString& path) const;

    QString m_root; // canonical
};

} // namespace sculptory::scene::detail
