#include "generation/GenerationHistoryStore.h"

#include "generation/detail/SerialWorker.h"
#include "storage/ExternalWorkspaceManager.h"

#include <QDir>

namespace sculptory::generation {

GenerationHistoryStore::GenerationHistoryStore(QString directory, QObject* parent)
    : QObject(parent), m_directory(std::move(directory)), m_fileWorker(std::make_shared<detail::SerialWorker>())
{
}
GenerationHistoryStore::~GenerationHistoryStore() = default;
QString GenerationHistoryStore::fileURL() const { return QDir(m_directory).filePath(QStringLiteral("history.json")); }
QString GenerationHistoryStore::thumbnailsDir() const { return QDir(m_directory).filePath(QStringLiteral("Thumbnails")); }
void GenerationHistoryStore::add(const core::GenerationJob&) {}
void GenerationHistoryStore::update(const core::GenerationJob&) {}
bool GenerationHistoryStore::updateExisting(const core::GenerationJob&) { return false; }
std::optional<core::GenerationJob> GenerationHistoryStore::job(const QString&) const { return std::nullopt; }
core::Status GenerationHistoryStore::remove(const core::GenerationJob&, const storage::ExternalWorkspaceManager&) { return core::Done{}; }
void GenerationHistoryStore::cacheThumbnail(const core::GenerationJob&) {}
std::optional<QImage> GenerationHistoryStore::cachedThumbnail(const core::GenerationJob&) const { return std::nullopt; }
void GenerationHistoryStore::waitForFileWork() { m_fileWorker->drain(); }

} // namespace sculptory::generation
