#pragma once

#include "core/AppError.h"
#include "core/Result.h"

#include <QByteArray>
#include <QFile>

#include <memory>
#include <QString>

// The error every reader of this module returns when a model file cannot be turned into a
// scene. Callers that need their own wording (the exporters, the mesh tools) make their own
// error from the failure and drop this one.
namespace sculptory::scene::detail {

// "“name.glb” can't be read: <reason>." with a suggestion to check the file.
core::AppError unreadableModel(const QString& path, const QString& reason);

// The reason `unreadableModel` was given, without its full stop; the whole explanation for
// any other error.
QString reasonOfUnreadableModel(const core::AppError& error);

// The whole model file, or the unreadable-model error when it cannot be opened.
core::Result<QByteArray> readModelFile(const QString& path);

// A model file mapped into memory rather than copied (large meshes read much faster); the
// bytes stay valid while the object lives. Falls back to reading when mapping fails.
class MappedModelFile {
public:
    static core::Result<std::unique_ptr<MappedModelFile>> open(const QString& path);
    ~MappedModelFile();
    // The file's bytes, without a copy.
    const QByteArray& bytes() const { return m_bytes; }

private:
    MappedModelFile() = default;
    std::unique_ptr<QFile> m_file;
    uchar* m_mapped = nullptr;
    QByteArray m_bytes;
};

// A reader's `read`: the file mapped, its bytes handed to the reader's `parse(bytes, path)`.
template <typename Parse>
auto parseMapped(const QString& path, Parse parse) -> decltype(parse(QByteArray(), path))
{
    auto file = MappedModelFile::open(path);
    if (!file)
        return file.error();
    return parse(file.value()->bytes(), path);
}

} // namespace sculptory::scene::detail
