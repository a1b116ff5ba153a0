/*
 * Shows a job's source pictures in a popup: the main photo, original or cleaned, and the numbered
 * views found in the job's folder. The constructor lays out the empty popup and starts one worker
 * that decodes everything; adopt then takes the result and makes the thumbnails. What is on show
 * depends on m_selected and m_pick: a click changes one of them and calls refresh, which brings
 * the widgets in line.
 */
#include "ui/result/SourceImagePopover.h"

#include "ui/result/ImageLoading.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabels.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::ui {

namespace {

// Passed to loadScaledImage for the thumbnails' pictures too, since the strip reuses the images of
// the large box.
constexpr int kMaxSide = 1024;

// The large image on a checkerboard, or a busy indicator while it is absent.
class ImageBox : public QWidget {
public:
    explicit ImageBox(QWidget* parent) : QWidget(parent) { setFixedSize(340, 340); }
    void setImage(std::optional<QImage> image)
    {
        // An empty image brings the busy bar back, because the bar's visibility follows m_image.
        m_image = std::move(image);
        m_busy->setVisible(!m_image);
        update();
    }
    QProgressBar* m_busy = [this] {
        auto* bar = new QProgressBar(this);
        // A range of 0 to 0 makes the bar run without showing a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedSize(60, 6);
        // Centred by hand in the fixed 340 by 340 box: (340 - 60) / 2 = 140 and (340 - 6) / 2 =
        // 167. Changing either size needs new numbers here.
        bar->move(140, 167);
        return bar;
    }();

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintCheckerPicture(painter, rect(), m_image ? &*m_image : nullptr,
                            {.radius = 8, .square = 6, .inset = 6, .outline = ThemeColor::hairline});
    }

private:
    std::optional<QImage> m_image;
};

// A 42-point thumbnail that fills its square; a 2-point accent outline when selected.
class Thumb : public QAbstractButton {
public:
    Thumb(std::optional<QImage> image, QWidget* parent) : QAbstractButton(parent), m_image(std::move(image))
    {
        setCheckable(true);
        setFixedSize(42, 42);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintCheckerPicture(painter, rect(), m_image ? &*m_image : nullptr,
                            {.radius = 6,
                             .square = 4,
                             .fill = true,
                             .outline = isChecked() ? ThemeColor::accent : ThemeColor::hairlineStrong,
                             .outlineWidth = isChecked() ? 2.0 : 1.0});
    }

private:
    std::optional<QImage> m_image;
};

} // namespace

QStringList SourceImagePopover::viewPaths(const core::GenerationJob& job)
{
    QStringList paths;
    for (int n = 1; n <= 8; ++n) {
        // The names run from view_01.png to view_08.png and gaps are skipped. With only 01 and 03
        // present the list has two entries, and the popup calls the second one "View 2".
        const QString path = QDir(job.jobFolderPath).filePath(QString::asprintf("view_%02d.png", n));
        if (QFileInfo::exists(path))
            paths.append(path);
    }
    return paths;
}

SourceImagePopover::SourceImagePopover(core::GenerationJob job, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_job(std::move(job))
{
    setObjectName(QStringLiteral("sourceImagePopover"));
    // Closing the popup deletes it, so a holder needs a pointer that notices, such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignHCenter);
    m_picker = new SegmentedControl({{0, QStringLiteral("Original"), {}}, {1, QStringLiteral("Cleaned"), {}}}, false, this);
    m_picker->setFixedWidth(190);
    m_picker->setSelection(0);
    connect(m_picker, &SegmentedControl::activated, this, [this](const QVariant& value) {
        // The value is the segment's id, 0 for the original and 1 for the cleaned picture, which
        // is how currentImage reads m_pick.
        m_pick = value.toInt();
        refresh();
    });
    layout->addWidget(m_picker, 0, Qt::AlignHCenter);
    m_header = themedLabel({}, 11.5, ThemeColor::inkSecondary, QFont::Medium, this);
    layout->addWidget(m_header, 0, Qt::AlignHCenter);
    m_box = new ImageBox(this);
    layout->addWidget(m_box, 0, Qt::AlignHCenter);
    m_strip = new QWidget(this);
    auto* strip = new QHBoxLayout(m_strip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(6);
    layout->addWidget(m_strip, 0, Qt::AlignHCenter);

    // Paths are taken here; the decoding runs on a worker and its result is applied at once.
    const std::optional<QString> input = m_job.inputImagePath;
    const std::optional<QString> prepared = m_job.preparedImagePath;
    const QStringList views = viewPaths(m_job);
    auto* watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        adopt(watcher->result());
        watcher->deleteLater();
    });
    // The worker has its own copies of the paths and does not touch the popup, which may be closed
    // and deleted while decoding goes on; the watcher then goes with it and adopt is not called.
    // The signal is connected before setFuture so that a quick finish cannot be missed.
    watcher->setFuture(QtConcurrent::run([input, prepared, views] {
        Loaded images;
        if (input)
            images.original = loadScaledImage(*input, kMaxSide);
        if (prepared)
            images.prepared = loadScaledImage(*prepared, kMaxSide);
        // A view that gives no image is dropped, so later counts cover only the views that can be
        // shown.
        for (const QString& path : views)
            if (std::optional<QImage> image = loadScaledImage(path, kMaxSide))
                images.views.push_back(std::move(*image));
        return images;
    }));
    // First pass with nothing loaded yet: the busy bar shows and the strip is hidden.
    refresh();
}

std::optional<QImage> SourceImagePopover::currentImage() const
{
    // Selection 0 is the main photo and n is view n, stored at n - 1. With three views, 3 reads
    // m_views[2] and 4 gives nothing.
    if (m_selected == 0)
        return m_pick != 0 ? m_prepared : m_original;
    if (m_selected <= int(m_views.size()))
        return m_views[std::size_t(m_selected - 1)];
    return std::nullopt;
}

void SourceImagePopover::adopt(const Loaded& images)
{
    // Without a loaded original, the prepared picture takes its place.
    m_original = images.original ? images.original : images.prepared;
    m_prepared = images.prepared;
    m_views = images.views;
    m_loaded = true;
    // The old buttons go before new ones are made, so the index each click captures below matches
    // its place in m_thumbs.
    qDeleteAll(m_thumbs);
    m_thumbs.clear();
    if (!m_views.empty()) {
        auto* main = new Thumb(m_original ? m_original : m_prepared, m_strip);
        main->setToolTip(QStringLiteral("Main photo"));
        m_thumbs.append(main);
        for (std::size_t i = 0; i < m_views.size(); ++i) {
            auto* thumb = new Thumb(m_views[i], m_strip);
            thumb->setToolTip(QStringLiteral("View %1").arg(i + 1));
            m_thumbs.append(thumb);
        }
        for (int index = 0; index < m_thumbs.size(); ++index) {
            m_strip->layout()->addWidget(m_thumbs[index]);
            connect(m_thumbs[index], &QAbstractButton::clicked, this, [this, index] { select(index); });
        }
    }
    refresh();
    emit loaded();
}

void SourceImagePopover::select(int index)
{
    m_selected = index;
    refresh();
}

void SourceImagePopover::refresh()
{
    // The choice between original and cleaned applies to the main photo only. m_pick is kept while
    // a view is shown and counts again on return.
    m_picker->setVisible(m_selected == 0 && m_job.preparedImagePath.has_value());
    m_picker->setSelection(m_pick);
    m_header->setVisible(m_selected != 0);
    m_header->setText(QStringLiteral("View %1 of %2").arg(m_selected).arg(m_views.size()));
    static_cast<ImageBox*>(m_box)->setImage(currentImage());
    // A click toggles a checkable button by itself, so clicking the selected thumbnail would
    // uncheck it; this loop checks it again.
    for (int index = 0; index < m_thumbs.size(); ++index)
        m_thumbs[index]->setChecked(index == m_selected);
    m_strip->setVisible(!m_thumbs.isEmpty());
    // Showing or hiding the picker, the header and the strip changes the space needed, so the
    // popup is fitted again.
    adjustSize();
}

} // namespace sculptory::ui

#include "moc_SourceImagePopover.cpp"
