#pragma once

// Small painted pieces of the Activity rows: the job thumbnail with its badge, the running
// row's capsule progress bar, the spinner of the download rows and the row that is a button.

#include "core/GenerationEnums.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabel.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;

namespace sculptory::ui::activity {

// Decoded thumbnails by key, kept by the Activity view so that a row rebuilt for a new
// progress value shows its picture at once instead of decoding it again.
using ThumbCache = QHash<QString, QImage>;

// A 52 × 52 thumbnail: the ready picture when there is one, else the file or in-memory image
// downscaled to at most 128 pixels off the GUI thread, else a cube placeholder. The badge
// sits on the bottom-right corner, reaching a little past it.
class ActivityThumb : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 52;
    static constexpr int kMaxPixels = 128;

    struct Source {
        std::optional<QString> imageURL;
        std::shared_ptr<const QImage> image;
        QString imageKey; // identifies `image` (the request's id)
        std::optional<QImage> cached;
    };

    ActivityThumb(Source source, std::shared_ptr<ThumbCache> cache, QWidget* parent = nullptr);

    // What is loaded: the file's path, "cg-" and the image's key, or "none".
    static QString thumbKey(const Source& source);
    QString thumbKey() const { return thumbKey(m_source); }

    // A "+N" capsule for extra views, or a status disc of a finished job.
    void setExtraViewsBadge(int extraViews);
    void setStatusBadge(core::JobStatus status);

    // The picture shown, null while the placeholder shows.
    QImage shownImage() const;
    // Decodes `source` as the thumbnail would: at most 128 pixels on the longer side.
    static QImage decode(const Source& source);

    QSize sizeHint() const override { return {kSide + 6, kSide + 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();

    Source m_source;
    std::shared_ptr<ThumbCache> m_cache;
    QImage m_image;
    int m_extraViews = 0;
    std::optional<core::JobStatus> m_status;
};

// The running row's bar: a 5-pixel capsule track with a fill of the percent, at least 6
// pixels wide; tertiary ink while paused.
class ProgressCapsule : public QWidget {
    Q_OBJECT

public:
    ProgressCapsule(int percent, bool paused, QWidget* parent = nullptr);
    double fillWidth() const;
    bool isPaused() const { return m_paused; }
    QSize sizeHint() const override { return {120, 5}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_percent;
    bool m_paused;
};

// A small turning arc: work under way without a known end.
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(int diameter = 16, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QTimer* m_timer;
};

// A row that is itself a button: a click anywhere on it, blank space included, runs
// `clicked`; buttons inside take their own clicks.
class RowButton : public QWidget {
    Q_OBJECT

public:
    explicit RowButton(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_pressed = false;
    bool m_hovering = false;
};

} // namespace sculptory::ui::activity
