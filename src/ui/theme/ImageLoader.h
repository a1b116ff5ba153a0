#pragma once

// Decodes small pictures (the Library's card thumbnails, queued photos and draft pictures,
// the sidebar rows' pictures) on worker threads and keeps the most recent ones. Painting
// asks for a picture by key: a picture already decoded comes back at once, otherwise the
// decode is queued and `loaded` announces it. Nothing here blocks the GUI thread.

#include <QCache>
#include <QList>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <utility>

namespace sculptory::ui {

class ImageLoader : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxSide = 320;

    explicit ImageLoader(QObject* parent = nullptr);
    // Waits for the decodes under way (their results are dropped).
    ~ImageLoader() override;

    // The picture for `key`: a decoded one (null when the source had none), or none while it
    // is being decoded; `decode` runs on a worker the first time a key is asked for.
    std::optional<QImage> image(const QString& key, std::function<QImage()> decode);
    // Whether `key` has been asked for: its picture is decoded or being decoded (`image` then
    // does not run the decode it is given, which may be empty).
    bool has(const QString& key) const { return m_pending.contains(key) || m_cache.contains(key); }
    // Forgets every picture (thumbnails changed); later requests decode again.
    void clear();
    // Sets the decodes asked for going, if they are not yet, and blocks until every one has
    // finished (tests, benchmarks).
    void waitForDone();

    // Reads an image file scaled so that its longer side is at most `maxSide`; null when the
    // file cannot be read.
    static QImage readScaled(const QString& path, int maxSide = kMaxSide);
    // A copy no larger than `maxSide` on its longer side.
    static QImage scaled(const QImage& image, int maxSide = kMaxSide);

signals:
    void loaded(const QString& key);

private:
    // Hands the pictures asked for since the last call to the decoders.
    void startWaiting();

    QThreadPool m_pool;
    QList<std::pair<QString, std::function<QImage()>>> m_waiting; // asked for in this paint
    QCache<QString, QImage> m_cache;
    QSet<QString> m_pending;
    quint64 m_generation = 0; // results of an earlier generation are dropped
};

} // namespace sculptory::ui
