#pragma once

#include "generation/DraftRecord.h"
#include "generation/QueuedRequest.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace sculptory::generation {

namespace detail {
class SerialWorker;
}

// What a draft keeps of the generator's inputs.
struct DraftInputs {
    struct View {
        SharedImage image;
        SharedImage prepared; // null when the view has no cut-out
    };
    QString name;            // the generator's image name
    SharedImage primary;     // the main photo; a draft needs one
    SharedImage prepared;    // the cut-out main photo; may be null
    QList<View> views;
    QString presetRaw = QStringLiteral("balanced");
    bool useFixedSeed = false;
    QString seedText;
};

// The drafts, most recently saved first, listed in "drafts.json" with their images in
// "Drafts/<id>/" ("primary.png", "prepared.png", "view-<i>.png", "view-<i>-prepared.png").
//
// Images are written off the GUI thread into a new folder that replaces the draft's folder
// only once every image is written, so a failed save leaves the earlier save whole.
// "drafts.json" is written atomically with the previous file kept as "drafts.json.bak"; one
// that does not read is moved aside (never overwritten) and the backup is read instead.
//
// Lives on the GUI thread.
class DraftStore : public QObject {
    Q_OBJECT

public:
    // Reads "<directory>/drafts.json" in the background.
    explicit DraftStore(QString directory, QObject* parent = nullptr);
    ~DraftStore() override;

    const QList<DraftRecord>& drafts() const { return m_drafts; }
    QString fileURL() const;
    QString draftsDir() const;
    bool isLoaded() const { return m_loaded; }
    // The folder holding the draft's images.
    QString folder(const QString& draftID) const;

    // Saves the inputs as the draft `existingID` (a new draft when none). `done` runs on the
    // GUI thread with the new record, or with none when there was no main photo or an image
    // could not be written (the list and the earlier images are then unchanged).
    void save(const DraftInputs& inputs, const std::optional<QString>& existingID,
              std::function<void(std::optional<DraftRecord>)> done);
    // Removes the record and its folder (a folder that cannot be removed is left).
    void remove(const DraftRecord& draft);
    // The prepared image when there is one, else the main photo; none when neither reads.
    std::optional<QImage> thumbnail(const DraftRecord& draft) const;
    // The files `thumbnail` reads, in the order it tries them.
    QStringList thumbnailFiles(const DraftRecord& draft) const;

    // Blocks until every background read and write started so far has finished.
    void waitForFileWork();
    // Takes in the first read now if its worker has finished it, instead of on the event
    // loop's next turn; does nothing otherwise, or once taken in.
    void takeInFinishedRead();
    // Blocks until every save started so far has finished and called its `done` (quitting:
    // the event loop may not run again).
    void waitForSaves();

signals:
    void draftsChanged();
    void loaded();

private:
    void setDrafts(QList<DraftRecord> drafts);
    void writeList();

    QString m_directory;
    QList<DraftRecord> m_drafts;
    bool m_loaded = false;
    int m_savesRunning = 0; // saves whose `done` has not run yet
    std::vector<std::function<void(QList<DraftRecord>&)>> m_changesWhileLoading;
    std::shared_ptr<detail::SerialWorker> m_fileWorker;
};

} // namespace sculptory::generation
