/*
 * Shows what a finished model was made from, without letting it be changed: the photos on the
 * source stage, a table of facts on any other, with a rail beside them. The constructor collects
 * the photo paths and requests each image; decoding runs on worker threads, and the results go
 * into caches shared by all previews on the GUI thread. Painting only looks in those caches and
 * shows a picture once it has arrived. Clicks change the selected photo or the cutout choice and
 * then call refresh, which brings the widgets in line with both.
 */
#include "ui/result/FinishedStagePreview.h"

#include "ui/inspector/InfoContent.h"
#include "ui/inspector/ModelStagePlan.h"
#include "ui/result/ImageLoading.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"

#include <QAbstractButton>
#include <QCache>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace sculptory::ui {

namespace {

// The size limit handed to loadScaledImage. Canvas and thumbnails draw from the same decoded
// image, so it has to suit the larger of the two.
constexpr int kCanvasSide = 2048;

// Decoded photos by path and modification time, shared on the GUI thread.
QCache<QString, QImage>& photoCache()
{
    // Each insert uses the default cost of 1, so the limit is 24 images, not bytes; one more drops
    // the least recently used. A 2048 by 2048 image at 4 bytes a pixel takes 16 MiB, so a full
    // cache of those would hold 384 MiB. QCache has no locking, hence the use on one thread.
    static QCache<QString, QImage> cache(24);
    return cache;
}

// Keys of photos that failed to decode, kept so that later previews don't try them again. The key
// contains the modification time, so a file that has since been rewritten gets a new attempt.
QSet<QString>& unreadablePhotos()
{
    static QSet<QString> unreadable;
    return unreadable;
}

// Joins path and modification time, as in "/jobs/a/view_1.png@5000" for a file changed 5000 ms
// after the epoch. A rewritten file thus misses its old entry. Each call asks the file system for
// the time, even during painting.
QString cacheKey(const QString& path)
{
    return path + QLatin1Char('@') + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
}

// Returns a copy because the cache owns its images and a later insert may delete the one found.
// QImage shares its pixels between copies, so this costs little. The lookup also marks the photo
// as recently used.
std::optional<QImage> cachedPhoto(const QString& path)
{
    if (const QImage* image = photoCache().object(cacheKey(path)))
        return *image;
    return std::nullopt;
}

// The checkerboard canvas with the chosen photo fitted 24 points inside it.
class Canvas : public QWidget {
public:
    // The layout later moves the canvas under the stage area, which is still inside the preview,
    // so the pointer stays valid for as long as the canvas can paint.
    explicit Canvas(FinishedStagePreview* preview) : QWidget(preview), m_preview(preview) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const std::optional<QImage> image = m_preview->canvasImage();
        // A null picture stands for a photo that is still loading, could not be read or does not
        // exist. The pointer refers to the local copy above, which lives until the call is done.
        paintCheckerPicture(painter, rect(), image ? &*image : nullptr, {.radius = 12, .square = 10, .inset = 24});
    }

private:
    FinishedStagePreview* m_preview;
};

// A square photo thumbnail of the rail's grid.
class PhotoThumb : public QAbstractButton {
public:
    // The small minimum width lets four thumbnails share the narrow rail, while the height stays
    // at 52.
    PhotoThumb(QString path, QWidget* parent) : QAbstractButton(parent), m_path(std::move(path))
    {
        setCheckable(true);
        setMinimumSize(10, 10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(52);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The cell is the largest square that fits, centred across the width: a button 60 wide and
        // 52 high gets a side of 52 starting at x = 4.
        const int side = std::min(width(), height());
        const QRectF cell((width() - side) / 2.0, 0, side, side);
        QPainterPath clip;
        clip.addRoundedRect(cell, 6, 6);
        painter.setClipPath(clip);
        Checkerboard::paint(painter, cell, 4);
        if (const std::optional<QImage> image = cachedPhoto(m_path))
            paintFitted(painter, *image, cell);
        painter.setClipping(false);
        // The border is moved in by half its own width so that its outer edge meets the cell's. A
        // checked thumbnail has a width of 2, an inset of 1 and a radius of 5; an unchecked one 1,
        // 0.5 and 5.5.
        const qreal width = isChecked() ? 2 : 1;
        painter.setPen(QPen(Theme::color(isChecked() ? ThemeColor::accent : ThemeColor::hairlineStrong), width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(cell.adjusted(width / 2, width / 2, -width / 2, -width / 2), 6 - width / 2, 6 - width / 2);
    }

private:
    QString m_path;
};

} // namespace

// Puts the input photo first, if there is one, and the job folder's view_*.png files after it. The
// order matters: positions in this list are what m_selectedPhoto refers to, and shownPath treats 0
// as the input photo.
QStringList FinishedStagePreview::photoPaths(const core::GenerationJob& job)
{
    QStringList views;
    const QDir folder(job.jobFolderPath);
    // The test for an empty path is needed because QDir takes an empty path as the current
    // directory, whose files would then be listed.
    if (!job.jobFolderPath.isEmpty() && folder.exists()) {
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            if (name.startsWith(QLatin1String("view_")) && name.endsWith(QLatin1String(".png")))
                views.append(name);
        }
    }
    // By this order view_10.png comes before view_2.png, since the characters are compared one by
    // one.
    std::sort(views.begin(), views.end()); // plain string order
    QStringList paths;
    if (job.inputImagePath)
        paths.append(*job.inputImagePath);
    for (const QString& name : views)
        paths.append(folder.filePath(name));
    return paths;
}

// The stage is fixed for the widget's life and only its own widgets are made, which is why refresh
// tests for the canvas and the picker. m_images has to be filled first: the facts, the photo
// count, the thumbnails and the image requests all use it.
FinishedStagePreview::FinishedStagePreview(core::GenerationJob job, app::AppModel::ProjectStage stage,
                                           std::function<void()> regenerate, QWidget* parent)
    : QWidget(parent), m_job(std::move(job)), m_stage(stage)
{
    setObjectName(QStringLiteral("finishedStagePreview"));
    m_images = photoPaths(m_job);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* stageArea = new QWidget(this);
    auto* stageLayout = new QVBoxLayout(stageArea);
    stageLayout->setContentsMargins(24, 24, 24, 24);
    const ModelStagePlan::EngineFacts engine = ModelStagePlan::engineFacts(m_job);
    if (m_stage == app::AppModel::ProjectStage::source) {
        m_canvas = new Canvas(this);
        auto* canvasLayout = new QVBoxLayout(m_canvas);
        canvasLayout->setContentsMargins(0, 12, 0, 0);
        canvasLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        m_cutoutPicker = new SegmentedControl({{true, QStringLiteral("Cutout"), {}}, {false, QStringLiteral("Original"), {}}},
                                              true, m_canvas);
        m_cutoutPicker->setFixedWidth(200);
        m_cutoutPicker->setSelection(true);
        canvasLayout->addWidget(m_cutoutPicker);
        connect(m_cutoutPicker, &SegmentedControl::activated, this, [this](const QVariant& value) {
            m_showCutout = value.toBool();
            refresh();
        });
        stageLayout->addWidget(m_canvas);
    } else {
        auto* summary = new QWidget(stageArea);
        summary->setMaximumWidth(420);
        auto* summaryLayout = new QVBoxLayout(summary);
        summaryLayout->setSpacing(12);
        summaryLayout->addWidget(themedLabel(QStringLiteral("How this model was made"), 13, ThemeColor::ink, QFont::DemiBold));
        auto* card = new CardFrame(10);
        auto* facts = new QVBoxLayout(card);
        facts->setContentsMargins(14, 14, 14, 14);
        facts->setSpacing(7);
        // A job for which no photo is found is still described as made from one.
        const auto rows = ModelStagePlan::infoRows(m_job, engine.name, engine.usesPreset,
                                                   std::max<std::int64_t>(1, m_images.size()));
        for (const ModelStagePlan::InfoRow& fact : rows) {
            auto* line = new QHBoxLayout;
            line->addWidget(themedLabel(fact.key, 12, ThemeColor::inkSecondary));
            line->addStretch(1);
            QLabel* value = themedLabel(fact.value, 12, ThemeColor::ink);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->addWidget(value);
            facts->addLayout(line);
        }
        summaryLayout->addWidget(card);
        stageLayout->addStretch(1);
        stageLayout->addWidget(summary, 0, Qt::AlignHCenter);
        stageLayout->addStretch(1);
    }
    row->addWidget(stageArea, 1);

    auto* rail = new QWidget(this);
    rail->setObjectName(QStringLiteral("finishedStageRail"));
    rail->setFixedWidth(268);
    rail->setAutoFillBackground(true);
    // A palette holds the colour itself, not a link to the theme, so it is set once now and again
    // at each theme change. With `rail` as the connection's context, the lambda is no longer
    // called once the rail is gone.
    const auto paintRail = [rail] {
        QPalette palette = rail->palette();
        palette.setColor(QPalette::Window, Theme::color(ThemeColor::panel));
        rail->setPalette(palette);
    };
    paintRail();
    connect(&Theme::instance(), &Theme::changed, rail, paintRail);
    auto* railLayout = new QVBoxLayout(rail);
    railLayout->setContentsMargins(12, 16, 12, 16);
    railLayout->setSpacing(12);
    auto* card = new CardFrame(10);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    if (m_stage == app::AppModel::ProjectStage::source) {
        cardLayout->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        header->addWidget(themedLabel(QStringLiteral("Photos"), 12.5, ThemeColor::ink, QFont::DemiBold));
        header->addWidget(themedLabel(QString::number(m_images.size()), 12, ThemeColor::inkTertiary));
        header->addStretch(1);
        cardLayout->addLayout(header);
        // A single photo needs no grid, and without thumbnails the selection can't move. Four go
        // in a row: index 5 lands in row 1, column 1.
        if (m_images.size() >= 2) {
            auto* grid = new QGridLayout;
            grid->setSpacing(6);
            for (int i = 0; i < m_images.size(); ++i) {
                auto* thumb = new PhotoThumb(m_images[i], card);
                grid->addWidget(thumb, i / 4, i % 4);
                m_thumbs.append(thumb);
                // `i` is captured by value and is the photo's position in both m_images and
                // m_thumbs, so the two lists must stay in the same order.
                connect(thumb, &QAbstractButton::clicked, this, [this, i] {
                    m_selectedPhoto = i;
                    refresh();
                });
            }
            // Equal stretch on all four columns, including empty ones, keeps two photos at a
            // quarter of the width each instead of half.
            for (int column = 0; column < 4; ++column)
                grid->setColumnStretch(column, 1);
            cardLayout->addLayout(grid);
        }
        const bool cut = m_job.preparedImagePath.has_value();
        auto* how = new QHBoxLayout;
        how->setSpacing(5);
        auto* icon = iconLabel(cut ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("photo"),
                                    cut ? ThemeColor::success : ThemeColor::inkSecondary, 13, card);
        how->addWidget(icon);
        how->addWidget(themedLabel(cut ? QStringLiteral("Background removed") : QStringLiteral("Whole photo used"), 11.5,
                                   cut ? ThemeColor::success : ThemeColor::inkSecondary),
                       1);
        cardLayout->addLayout(how);
    } else {
        cardLayout->setSpacing(4);
        auto* title = new QHBoxLayout;
        title->setSpacing(6);
        auto* icon = iconLabel(engine.known && !engine.pickerIcon.isEmpty() ? engine.pickerIcon : QStringLiteral("cube"),
                                    ThemeColor::accent, 15, card);
        title->addWidget(icon);
        m_engineTitle = themedLabel(engine.name.value_or(QStringLiteral("Earlier engine")), 13, ThemeColor::ink, QFont::DemiBold);
        title->addWidget(m_engineTitle, 1);
        cardLayout->addLayout(title);
        if (engine.known) {
            QLabel* tagline = themedLabel(engine.tagline + QLatin1Char('.'), 10.5, ThemeColor::inkTertiary);
            tagline->setWordWrap(true);
            cardLayout->addWidget(tagline);
        }
    }
    railLayout->addWidget(card);
    railLayout->addStretch(1);
    QLabel* explanation = themedLabel(QStringLiteral("This is what the model was made from. It can't be changed here; "
                                                     "Generate Again starts a new run and keeps this model."),
                                      10.5, ThemeColor::inkTertiary);
    explanation->setWordWrap(true);
    railLayout->addWidget(explanation);
    m_regenerate = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Generate Again\u2026"), 12);
    m_regenerate->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), ThemeColor::ink));
    m_regenerate->setToolTip(QStringLiteral("Opens a new run with this photo and these settings loaded"));
    m_regenerate->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback may be empty, and calling an empty std::function throws, so it is tested at the
    // click.
    connect(m_regenerate, &QPushButton::clicked, this, [regenerate] {
        if (regenerate)
            regenerate();
    });
    railLayout->addWidget(m_regenerate);
    row->addWidget(rail);

    // Requests for photos already cached or known to be unreadable return at once without a
    // refresh. The call to refresh at the end is therefore needed to set the first state of picker
    // and thumbnails.
    for (const QString& path : m_images)
        requestImage(path);
    if (m_job.preparedImagePath)
        requestImage(*m_job.preparedImagePath);
    refresh();
}

// Chooses the path for the canvas. Any photo but the first is shown as it is, or not at all if the
// index is out of range. Only the first has a cutout: with m_showCutout set it gives the prepared
// image, falling back to the input photo if none was prepared.
std::optional<QString> FinishedStagePreview::shownPath() const
{
    if (m_selectedPhoto != 0) {
        if (m_selectedPhoto >= 0 && m_selectedPhoto < m_images.size())
            return m_images[m_selectedPhoto];
        return std::nullopt;
    }
    if (m_showCutout)
        return m_job.preparedImagePath ? m_job.preparedImagePath : m_job.inputImagePath;
    return m_job.inputImagePath;
}

// Empty both when there is no path and when the photo is not in the cache. It never starts
// loading, so painting can call it freely.
std::optional<QImage> FinishedStagePreview::canvasImage() const
{
    const std::optional<QString> path = shownPath();
    return path ? cachedPhoto(*path) : std::nullopt;
}

// Decodes one photo in the background unless its outcome is already known. The key is worked out
// once, so the result is filed under the same key that was checked.
void FinishedStagePreview::requestImage(const QString& path)
{
    const QString key = cacheKey(path);
    if (photoCache().contains(key) || unreadablePhotos().contains(key))
        return;
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    // Connected before setFuture, so that a decode that ends quickly is not missed. Watcher and
    // connection belong to this preview: if it is destroyed first, the result is dropped.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        // The cache takes ownership of the new image. Both caches are changed only in this
        // handler, which runs on the GUI thread.
        if (const std::optional<QImage> image = watcher->result())
            photoCache().insert(key, new QImage(*image));
        else
            unreadablePhotos().insert(key);
        refresh();
    });
    // The worker gets its own copy of the path and touches no member, so it can run on after the
    // preview is gone.
    watcher->setFuture(QtConcurrent::run([path] { return loadScaledImage(path, kCanvasSide); }));
}

void FinishedStagePreview::refresh()
{
    if (m_cutoutPicker) {
        // The choice between cutout and original exists only for the first photo, and only if a
        // prepared image exists. Hiding the picker keeps m_showCutout, so the choice is back when
        // the first photo is selected again.
        m_cutoutPicker->setVisible(m_selectedPhoto == 0 && m_job.preparedImagePath.has_value());
        m_cutoutPicker->setSelection(m_showCutout);
    }
    // The buttons toggle themselves when clicked, so a second click on the selected photo would
    // uncheck it; setting each one from m_selectedPhoto puts that right. The explicit update is
    // needed for newly decoded images, because setChecked does not repaint when the state stays
    // the same.
    for (int i = 0; i < m_thumbs.size(); ++i) {
        m_thumbs[i]->setChecked(i == m_selectedPhoto);
        m_thumbs[i]->update();
    }
    if (m_canvas)
        m_canvas->update();
}

} // namespace sculptory::ui

#include "moc_FinishedStagePreview.cpp"
