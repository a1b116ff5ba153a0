/*
 * Lets the user turn a video's sampled frames into an ordered choice of photos. The generator owns
 * the frames; the sheet keeps the chosen ids, whose order decides the badges. A change of the
 * frames rebuilds the grid, seeds the choice if needed and then refreshes header, badges and
 * footer, while a click on a cell changes the choice and refreshes only the badges and footer.
 * Refreshing the choice reads the cells in the grid, so it has to come after a rebuild. The sheet
 * ends either by cancelling the extraction or by applying the chosen ids, and both ways then call
 * the owner's callback.
 */
#include "ui/editor/VideoFramePickerSheet.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "generation/GeneratorViewModel.h"
#include "generation/VideoFrameExtractor.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/ReadyRules.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sculptory::ui::editor {

namespace {

constexpr int kCellHeight = 96;
// Used to place the cells and to find the row below the last one, so both sums must share this
// value.
constexpr int kColumns = 3;

// One frame: the picture cut to a rounded rectangle, its time stamp, and the order badge
// while it is chosen. The picture is scaled once, when the cell is made.
class FrameCell : public QAbstractButton {
public:
    FrameCell(const generation::VideoFrameExtractor::Candidate& frame, QWidget* parent)
        : QAbstractButton(parent)
        , m_id(frame.id)
        , m_time(ReadyRules::frameTimeLabel(frame.time))
    {
        // Scaled to 192 pixels, twice the cell's height, which leaves detail to spare when a wide
        // cell or a dense display enlarges the picture. A null image stays null and is skipped
        // when painting.
        m_picture = frame.image.scaledToHeight(kCellHeight * 2, Qt::SmoothTransformation);
        setFixedHeight(kCellHeight);
        setMinimumWidth(132);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setPosition(std::nullopt);
        repaintWithTheme(this);
    }

    const QUuid& id() const { return m_id; }
    // The position counts from zero and is drawn plus one, so position 0 shows badge 1. No value
    // means the frame is not chosen.
    void setPosition(std::optional<int> position)
    {
        m_position = position;
        setToolTip(position ? QStringLiteral("Remove this frame") : QStringLiteral("Add this frame"));
        update();
    }
    std::optional<int> position() const { return m_position; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Half a unit in on each side puts the centre of a 1-wide outline where the whole stroke
        // stays inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 9, 9);
        painter.save();
        painter.setClipPath(shape);
        if (!m_picture.isNull()) {
            // Aspect fill: the picture covers the cell, centred.
            QSizeF size = m_picture.size();
            // With a box of 159 by 95 and a picture of 341 by 192, the size becomes about 169 by
            // 95. The clip then cuts about 5 from the left and 5 from the right.
            size.scale(box.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                     size.width(), size.height()),
                              m_picture);
        }
        QFont timeFont(QStringLiteral("monospace"));
        timeFont.setStyleHint(QFont::Monospace);
        setTextSize(timeFont, 9);
        painter.setFont(timeFont);
        const QFontMetricsF metrics(timeFont);
        // Sized from the text, with 5 to spare on either side and 2 above and below, and kept 5
        // away from the left and bottom edges.
        const QRectF chip(box.left() + 5, box.bottom() - 5 - metrics.height() - 4,
                          metrics.horizontalAdvance(m_time) + 10, metrics.height() + 4);
        QPainterPath capsule;
        capsule.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter.fillPath(capsule, QColor(0, 0, 0, 140));
        painter.setPen(Qt::white);
        painter.drawText(chip, Qt::AlignCenter, m_time);
        // Ends the rounded clip, so the outline and the badge that follow are not cut by it.
        painter.restore();

        const bool chosen = m_position.has_value();
        painter.setPen(QPen(Theme::color(chosen ? ThemeColor::accent : ThemeColor::hairlineStrong), chosen ? 2 : 1));
        // The chosen outline is 2 wide and needs its centre 1 from the widget's edge: 0.5 from
        // `box` and 0.5 more here. No brush is set yet, so the picture is not painted over.
        painter.drawRoundedRect(box.adjusted(chosen ? 0.5 : 0, chosen ? 0.5 : 0, chosen ? -0.5 : 0, chosen ? -0.5 : 0), 9, 9);
        if (chosen) {
            const QRectF badge(box.right() - 25, box.top() + 5, 20, 20);
            painter.setBrush(Theme::color(ThemeColor::accent));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(badge);
            QFont badgeFont = font();
            setTextSize(badgeFont, 11);
            badgeFont.setBold(true);
            painter.setFont(badgeFont);
            painter.setPen(Qt::white);
            painter.drawText(badge, Qt::AlignCenter, QString::number(*m_position + 1));
        }
    }

private:
    QUuid m_id;
    QString m_time;
    QImage m_picture;
    std::optional<int> m_position;
};

} // namespace

// The base class is built before `m_onClose`, so its closure copies `onClose`; the later move then
// cannot empty the copy it holds. That closure stops the extraction, whereas use() hands
// finishWith() one that applies the frames.
VideoFramePickerSheet::VideoFramePickerSheet(app::AppModel& model, std::function<void()> onClose, QWidget* parent)
    : EditorSheet(
          [&model, onClose] {
              model.generator().cancelVideoExtraction();
              if (onClose)
                  onClose();
          },
          parent)
    , m_model(model)
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("videoFramePicker"));
    setWindowTitle(QStringLiteral("Choose frames for your model"));
    setFixedSize(560, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    auto* title = new ThemedLabel(QStringLiteral("Choose frames for your model"), 16, ThemeColor::ink, QFont::DemiBold, this);
    title->setAlignment(Qt::AlignCenter);
    header->addWidget(title);
    m_description = new ThemedLabel(QString(), 12, ThemeColor::inkSecondary, QFont::Normal, this);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    header->addWidget(m_description);
    m_switchButton = new QPushButton(this);
    m_switchButton->setObjectName(QStringLiteral("photoScanSwitch"));
    m_switchButton->setFlat(true);
    // An auto-default button in a dialog takes Return while it has the focus. This is turned off
    // here and on Cancel, so that Return stays with the Use button.
    m_switchButton->setAutoDefault(false);
    m_switchButton->setCursor(Qt::PointingHandCursor);
    m_switchButton->setText(QStringLiteral("Scanning a real object? Switch to Photo Scan to keep far more frames."));
    connect(m_switchButton, &QPushButton::clicked, this, [this] {
        // Looked up again at the click, since the selected engine or the installed ones may have
        // changed after the button was shown.
        const auto scan = photoScanOffer();
        if (!scan)
            return;
        // The engine is switched before the clip is read again, so the new read starts with the
        // new engine selected. Without a remembered video only the engine changes.
        m_model.settings().setSelectedGeneratorID(scan->id);
        if (const auto& video = m_model.generator().lastVideoPath())
            m_model.generator().beginVideoExtraction(*video);
        refreshHeader();
    });
    header->addWidget(m_switchButton, 0, Qt::AlignHCenter);
    m_advice = new IconLabel(QStringLiteral("exclamationmark.triangle"), QString(), 11.5, ThemeColor::warning,
                             QFont::Normal, this);
    header->addWidget(m_advice);
    column->addLayout(header);

    m_content = new QStackedWidget(this);
    auto* reading = new QWidget(m_content);
    auto* readingColumn = new QVBoxLayout(reading);
    readingColumn->setSpacing(12);
    readingColumn->addStretch(1);
    auto* spinner = new QProgressBar(reading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    readingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* readingText = new ThemedLabel(QStringLiteral("Reading frames from your video\u2026"), 12,
                                        ThemeColor::inkSecondary, QFont::Normal, reading);
    readingColumn->addWidget(readingText, 0, Qt::AlignHCenter);
    readingColumn->addStretch(1);
    // The reading page must be added first and the grid second: rebuildGrid() switches between
    // them by index, 0 and 1.
    m_content->addWidget(reading);

    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new QWidget(scroll);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 2, 0, 2);
    m_gridLayout->setSpacing(10);
    scroll->setWidget(m_grid);
    m_content->addWidget(scroll);
    column->addWidget(m_content, 1);

    auto* footer = new QHBoxLayout;
    auto* cancel = quietButton(QStringLiteral("Cancel"), {}, 12, this, ClickFocus::tabOnly);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    footer->addStretch(1);
    m_summary = new ThemedLabel(QString(), 11, ThemeColor::inkTertiary, QFont::Normal, this);
    m_summary->setObjectName(QStringLiteral("selectionSummary"));
    footer->addWidget(m_summary);
    m_use = accentButton(QString(), QStringLiteral("checkmark"), 13, this, ClickFocus::tabOnly);
    m_use->setObjectName(QStringLiteral("useFrames"));
    m_use->setDefault(true);
    connect(m_use, &QPushButton::clicked, this, &VideoFramePickerSheet::use);
    footer->addWidget(m_use);
    column->addLayout(footer);

    connect(&m_model.generator(), &generation::GeneratorViewModel::changed, this,
            [this](generation::GeneratorViewModel::Field field) {
                using Field = generation::GeneratorViewModel::Field;
                if (field == Field::videoFrames)
                    framesChanged();
                else if (field == Field::videoAdvice)
                    refreshHeader();
            });
    // The limit depends on the selected engine. It appears in the header and in the footer's
    // summary, so both are refreshed.
    connect(&m_model.settings(), &core::AppSettings::selectedGeneratorIDChanged, this, [this] {
        refreshHeader();
        refreshSelection();
    });

    // The signals above report later changes only. These calls show what the generator holds
    // already, such as frames sampled before the sheet was opened.
    refreshHeader();
    framesChanged();
}

// Worked out at each call, so it follows a change of engine. A maximum of 3 extra views gives 4
// frames, and an engine that takes none gives 1.
int VideoFramePickerSheet::limit() const { return m_model.generator().maximumExtraViews() + 1; }

// The first fully installed generator of the object capture kind settles the answer. If it is
// already selected the search ends without an offer, and later rows are not considered. The row is
// returned as a copy.
std::optional<storage::ModelManifest> VideoFramePickerSheet::photoScanOffer() const
{
    for (const storage::ModelManifest& row : storage::ModelManifest::generators())
        if (row.engineKind == core::EngineKind::objectCapture && m_model.generatorFullyInstalled(row))
            return row.id != m_model.settings().selectedGeneratorID() ? std::optional(row) : std::nullopt;
    return std::nullopt;
}

void VideoFramePickerSheet::refreshHeader()
{
    m_description->setText(QStringLiteral("We picked the sharpest, most different frames. Keep up to %1. The first is "
                                          "the main photo; the rest are added as other views.")
                               .arg(limit()));
    m_switchButton->setVisible(photoScanOffer().has_value());
    const auto& advice = m_model.generator().videoAdvice();
    m_advice->setVisible(advice.has_value());
    m_advice->setText(advice.value_or(QString()));
}

void VideoFramePickerSheet::framesChanged()
{
    // While frames are being read (also again, after the Photo Scan switch) nothing is chosen;
    // the frames that arrive are chosen afresh, so ids of frames that are gone never count
    // against the limit.
    const auto& frames = m_model.generator().videoFrames();
    if (!frames || frames->isEmpty()) {
        m_selected.clear();
        m_seeded = false;
    }
    // The order matters: refreshSelection() marks the cells made by rebuildGrid() with the ids
    // that seeding has put in `m_selected`.
    rebuildGrid();
    seedSelectionIfNeeded();
    refreshHeader();
    refreshSelection();
}

// Fills the choice once for each set of frames. The flag, not an empty list, records this, so a
// user who has removed every frame does not get the suggestion back at the next notice. Only
// missing or empty frames, handled in framesChanged(), clear the flag.
void VideoFramePickerSheet::seedSelectionIfNeeded()
{
    const auto& frames = m_model.generator().videoFrames();
    if (m_seeded || !frames || frames->isEmpty())
        return;
    m_seeded = true;
    m_selected.clear();
    for (const auto& frame : generation::VideoFrameExtractor::select(*frames, limit()))
        m_selected.append(frame.id);
}

void VideoFramePickerSheet::rebuildGrid()
{
    // takeAt() hands over the layout item but not its widget, so both are deleted. The cells go at
    // once, which means this must not run from a cell's own click; toggle() therefore only
    // refreshes.
    while (QLayoutItem* item = m_gridLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& frames = m_model.generator().videoFrames();
    if (!frames || frames->isEmpty()) {
        m_content->setCurrentIndex(0);
        return;
    }
    for (qsizetype i = 0; i < frames->size(); ++i) {
        auto* cell = new FrameCell(frames->at(i), m_grid);
        // The id is captured by value, because the list it comes from may be replaced before the
        // click. Frame 4 lands in row 1, column 1.
        connect(cell, &QAbstractButton::clicked, this, [this, id = frames->at(i).id] { toggle(id); });
        m_gridLayout->addWidget(cell, int(i / kColumns), int(i % kColumns));
    }
    // Gives the spare height to the row below the last cells, which keeps them together at the
    // top. With 7 frames the sum is (7 + 2) / 3 = 3, and rows 0 to 2 are the filled ones.
    m_gridLayout->setRowStretch(int((frames->size() + kColumns - 1) / kColumns), 1);
    m_content->setCurrentIndex(1);
}

// Removing is possible even at the limit; adding is then ignored. A new id goes to the end, and
// removing one moves the later ones up, so taking away the first makes the second the main photo.
// The id is not checked against the frames.
void VideoFramePickerSheet::toggle(const QUuid& id)
{
    if (m_selected.removeOne(id)) {
        refreshSelection();
        return;
    }
    if (m_selected.size() >= limit())
        return;
    m_selected.append(id);
    refreshSelection();
}

void VideoFramePickerSheet::refreshSelection()
{
    for (int i = 0; i < m_gridLayout->count(); ++i) {
        // The cast is unchecked and relies on the grid holding nothing but frame cells. Any other
        // widget placed in this layout would break it.
        auto* cell = static_cast<FrameCell*>(m_gridLayout->itemAt(i)->widget());
        const qsizetype position = m_selected.indexOf(cell->id());
        cell->setPosition(position >= 0 ? std::optional<int>(int(position)) : std::nullopt);
    }
    const int selected = int(m_selected.size());
    m_summary->setText(ReadyRules::frameSelectionSummary(selected, limit()));
    m_use->setText(ReadyRules::useFramesTitle(selected));
    m_use->setEnabled(selected > 0);
}

void VideoFramePickerSheet::use()
{
    if (m_selected.isEmpty())
        return;
    // A copy, so the ids stay whole even if a change of the frames clears `m_selected` while they
    // are being applied. The callback runs after the frames are applied, so the owner finds them
    // in place.
    const QList<QUuid> chosen = m_selected;
    finishWith([this, chosen] {
        m_model.generator().applyVideoFrames(chosen);
        if (m_onClose)
            m_onClose();
    });
}

} // namespace sculptory::ui::editor

#include "moc_VideoFramePickerSheet.cpp"
