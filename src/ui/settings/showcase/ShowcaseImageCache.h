#pragma once

// The showcase's pictures in memory and on disk. A picture missing from memory is fetched in
// the background: read from the disk cache, or drawn by the offscreen renderer and stored
// there for the next start. Views ask from their paint events, so an answer from memory is a
// hash lookup and never touches a file.
//
// Memory holds the pictures of the few examples used last (one turn is 72 frames, so the
// whole gallery would be hundreds of megabytes); a picture that could not be made is
// remembered and not tried again in this run. Pictures are made at the pixel size the view
// shows them, each size in its own folder.

#include "ui/settings/showcase/ShowcaseExample.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace sculptory::ui::showcase {

class ShowcaseImageCache : public QObject {
    Q_OBJECT
public:
    // One picture to make: frame `frame` of the turn, or the source photograph when `frame`
    // is negative, `side` pixels square.
    struct Request {
        QString key;
        int frame = -1;
        int frameCount = 72;
        int side = 0;
    };
    // Makes a picture on the cache's worker thread, one request at a time; a null image when
    // it cannot. The default draws with the offscreen renderer.
    using Producer = std::function<QImage(const Request&)>;

    // Pictures are kept on disk under `folder` (nothing is kept when it is empty) and in
    // memory for the `examplesKept` examples used last.
    explicit ShowcaseImageCache(QString folder, Producer producer = {}, int examplesKept = 3, QObject* parent = nullptr);
    // The same, with the folder looked up at each fetch (it follows the user's cache folder).
    ShowcaseImageCache(std::function<QString()> folder, Producer producer, int examplesKept, QObject* parent);
    ~ShowcaseImageCache() override; // waits for the picture being made, drops the rest

    // The application's cache: pictures under the user's cache folder, gone with the
    // application object.
    static ShowcaseImageCache& shared();

    // True when no picture is being made or waiting to be: nothing more goes to the folder.
    bool isIdle() const { return m_pending.isEmpty(); }

    // Frame `frame` (taken modulo the turn) or the source photograph of `example` at `side`
    // pixels, when it is in memory; otherwise null, and the example's pictures are fetched
    // (first in line, as a view is waiting for them).
    QImage frame(const ShowcaseExample& example, int frame, int side);
    QImage source(const ShowcaseExample& example, int side);
    // Fetches the example's pictures behind those views are waiting for.
    void prefetch(const ShowcaseExample& example, int side);

    // True once every picture of the example is in memory or known to be missing: the turn
    // can play. Until then `progress` says how far the fetch has come (0 to 1).
    bool isSettled(const ShowcaseExample& example, int side) const;
    double progress(const ShowcaseExample& example, int side) const;
    bool hasFailed(const QString& name, int side) const;

    // What memory holds now: examples and bytes of pictures.
    int examplesInMemory() const { return int(m_entries.size()); }
    qint64 bytesInMemory() const;
    // The folder the pictures of `side` pixels are stored in.
    QString folderFor(int side) const;

signals:
    // Pictures of the example `key` at `side` pixels arrived; views showing it repaint.
    void picturesArrived(const QString& key, int side);

private:
    struct Entry {
        QHash<QString, QImage> pictures;
        quint64 lastUse = 0;
    };
    struct Worker;

    QImage lookUp(const ShowcaseExample& example, const QString& name, int side, bool urgent);
    void request(const ShowcaseExample& example, int side, bool urgent);
    void accept(const QString& key, int side, const QString& name, const QImage& picture);
    void finished(const QString& key, int side);
    void evict();

    std::function<QString()> m_folder;
    int m_examplesKept;
    quint64 m_clock = 0;
    QHash<QString, Entry> m_entries; // by "key@side"
    QSet<QString> m_failed;          // "name@side"
    QSet<QString> m_pending;         // "key@side" queued or being made
    std::shared_ptr<Worker> m_worker;
};

} // namespace sculptory::ui::showcase
