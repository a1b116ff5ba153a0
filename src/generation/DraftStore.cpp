#include "generation/DraftStore.h"

#include "generation/detail/SerialWorker.h"

#include <QDir>

namespace sculptory::generation {

DraftStore::DraftStore(QString directory, QObject* parent)
    : QObject(parent), m_directory(std::move(directory)), m_fileWorker(std::make_shared<detail::SerialWorker>())
{
}
DraftStore::~DraftStore() = default;
QString DraftStore::fileURL() const { return QDir(m_directory).filePath(QStringLiteral("drafts.json")); }
QString DraftStore::draftsDir() const { return QDir(m_directory).filePath(QStringLiteral("Drafts")); }
QString DraftStore::folder(const QString& draftID) const { return QDir(draftsDir()).filePath(draftID); }
void DraftStore::save(const DraftInputs&, const std::optional<QString>&, std::function<void(std::optional<DraftRecord>)> done) { if (done) done(std::nullopt); }
void DraftStore::remove(const DraftRecord&) {}
std::optional<QImage> DraftStore::thumbnail(const DraftRecord&) const { return std::nullopt; }
void DraftStore::waitForFileWork() { m_fileWorker->drain(); }

} // namespace sculptory::generation
