#include "scene/detail/ReadErrors.h"

#include <QFile>
#include <QFileInfo>

#include <sys/mman.h>

namespace sculptory::scene::detail {

namespace {

#ifdef MADV_POPULATE_READ
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
constexpr int kPopulateRead = 22; // Linux 5.14 and later
#endif

} // namespace

core::AppError unreadableModel(const QString& path, const QString& reason)
{
    QString sentence = reason.trimmed();
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return core::AppError(QStringLiteral("Model can't be opened"),
                          QStringLiteral("\u201C%1\u201D can't be read: %2").arg(QFileInfo(path).fileName(), sentence),
                          QStringLiteral("Check that the file is a complete model file, then try again."),
                          {core::AppError::FollowUp::openLogs});
}

QString reasonOfUnreadableModel(const core::AppError& error)
{
    static const QString kMarker = QStringLiteral("\u201D can't be read: ");
    const QString& text = error.explanation();
    const qsizetype at = text.indexOf(kMarker);
    if (!text.startsWith(QChar(0x201C)) || at < 0)
        return text;
    QString reason = text.mid(at + kMarker.size());
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

core::Result<QByteArray> readModelFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadableModel(path, QStringLiteral("the file can't be opened"));
    return file.readAll();
}

core::Result<std::unique_ptr<MappedModelFile>> MappedModelFile::open(const QString& path)
{
    std::unique_ptr<MappedModelFile> made(new MappedModelFile);
    made->m_file = std::make_unique<QFile>(path);
    if (!made->m_file->open(QIODevice::ReadOnly))
        return unreadableModel(path, QStringLiteral("the file can't be opened"));
    const qint64 size = made->m_file->size();
    if (size > 0)
        made->m_mapped = made->m_file->map(0, size);
    if (made->m_mapped) {
        // The readers go through every byte: map the pages in one go rather than one fault
        // at a time (each fault is costly in a virtual machine). Older kernels refuse, and
        // the pages then come in as they are read.
        madvise(made->m_mapped, std::size_t(size), kPopulateRead);
        made->m_bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(made->m_mapped), qsizetype(size));
    }
    else
        made->m_bytes = made->m_file->readAll();
    return made;
}

MappedModelFile::~MappedModelFile()
{
    m_bytes.clear(); // no view may outlive the mapping
    if (m_mapped)
        m_file->unmap(m_mapped);
}

} // namespace sculptory::scene::detail
