/*
 * Builds and places the storage popover and paints its drive blocks. StoragePopover::rebuild turns
 * the model's storage inputs into a StorageLayout and creates fresh child widgets from it, once at
 * construction and again whenever free space changes. Each DriveUsageView keeps its own section
 * and paints it at fixed vertical offsets that its size hint must match. popUpAbove then sizes the
 * frame, places it over the anchor and shows it.
 */
#include "ui/shell/StoragePopover.h"

#include "app/AppModel.h"
#include "core/Formatting.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/StorageMonitor.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/ShellBinding.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace sculptory::ui {

namespace {
// The popover's outer width. With a margin of 14 on each side, 292 remain for a drive block.
constexpr int kWidth = 320;

// Used for both measuring and painting the subtitle, so the one-line decision matches what is
// drawn.
QFont subtitleFont(const QFont& base)
{
    QFont small = base;
    small.setPixelSize(10);
    return small;
}
} // namespace

// The section is copied, because the layout it comes from is a local of rebuild and is gone once
// that returns.
DriveUsageView::DriveUsageView(const DriveSection& section, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
{
    setObjectName(QStringLiteral("drive-") + section.symbol);
    setAccessibleName(section.name + QStringLiteral(", ") + core::formatByteCount(section.freeBytes) + QStringLiteral(" free"));
}

QSize DriveUsageView::sizeHint() const
{
    const int width = kWidth - 28; // the popover's fixed width less its margins
    // Header, gap, bar, gap and one footer line make 49; a second footer line makes 63.
    // paintEvent's offsets 0, 22, 35 and 49 follow from these numbers.
    return {width, 16 + 6 + 7 + 6 + 14 + (footerFitsOneLine(width) ? 0 : 14)};
}

// Without a total there is no usage figure to place, so one line is enough. At width 292, a
// subtitle of 180 and a figure of 100 need 288 with the gap and fit; a subtitle of 190 needs 298
// and does not.
bool DriveUsageView::footerFitsOneLine(int width) const
{
    const auto usedText = m_section.usedText();
    if (!usedText)
        return true;
    return QFontMetrics(subtitleFont(font())).horizontalAdvance(m_section.subtitle) + 8
               + QFontMetrics(pixelFont(10, QFont::Normal, true)).horizontalAdvance(*usedText)
           <= width;
}

void DriveUsageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    // One colour for both the free-space text and the used part of the bar, so the two agree.
    const QColor bar = Theme::color(barColor(m_section.freeBytes, m_section.totalBytes));

    // Header: symbol, name, free.
    painter.setPen(Theme::color(ThemeColor::ink));
    Icons::paintSymbol(painter, QRect(0, 0, 16, 16), m_section.symbol, 14);
    QFont nameFont = font();
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::DemiBold);
    painter.setFont(nameFont);
    painter.drawText(QRect(22, 0, w - 22, 16), Qt::AlignVCenter | Qt::AlignLeft, m_section.name);
    painter.setFont(pixelFont(11, QFont::Normal, true));
    painter.setPen(bar);
    painter.drawText(QRect(0, 0, w, 16), Qt::AlignVCenter | Qt::AlignRight,
                     core::formatByteCount(m_section.freeBytes) + QStringLiteral(" free"));

    // Usage bar: a card-coloured track with the used share, never narrower than 3 points.
    const QRectF track(0, 22, w, 7);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 3.5, 3.5);
    painter.fillPath(trackPath, Theme::color(ThemeColor::card));
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 0.5));
    painter.drawPath(trackPath);
    QPainterPath used;
    // At width 292 a half-full drive gets 146, while a fraction of 0.005 would give 1.46 and is
    // raised to 3.
    used.addRoundedRect(QRectF(0, 22, qMax(3.0, w * m_section.fraction()), 7), 3.5, 3.5);
    painter.fillPath(used, bar);

    // Footer: what the drive is for, and how much is used.
    const QFont small = subtitleFont(font());
    // The usage figure sits at the right of the subtitle's line, or below it when both do not fit.
    painter.setPen(Theme::color(ThemeColor::inkTertiary));
    // The subtitle has the full width unless the figure shares its line. Then it loses the figure
    // and a gap of 8: 292 with a figure of 100 leaves 184.
    int subtitleWidth = w;
    if (const auto usedText = m_section.usedText()) {
        const QFont figures = pixelFont(10, QFont::Normal, true);
        painter.setFont(figures);
        // Decided from the actual width, which may differ from the one assumed in sizeHint.
        const bool oneLine = footerFitsOneLine(w);
        painter.drawText(QRect(0, oneLine ? 35 : 49, w, 14), Qt::AlignVCenter | Qt::AlignRight, *usedText);
        if (oneLine)
            subtitleWidth = w - QFontMetrics(figures).horizontalAdvance(*usedText) - 8;
    }
    painter.setFont(small);
    painter.drawText(QRect(0, 35, subtitleWidth, 14), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(small).elidedText(m_section.subtitle, Qt::ElideRight, subtitleWidth));
    // The painted subtitle may be cut, so the tooltip carries the whole text.
    setToolTip(m_section.subtitle);
}

// `reveal` starts with the file manager function but is public and read only on a click, so a
// caller can replace it after construction.
StoragePopover::StoragePopover(app::AppModel& model, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , reveal(revealInFileManager)
    , m_model(model)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("storagePopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(kWidth);
    m_layout->setContentsMargins(14, 14, 14, 14);
    m_layout->setSpacing(14);
    setAutoFillBackground(true);
    connect(&model.storage(), &storage::StorageMonitor::freeSpaceChanged, this, &StoragePopover::rebuild);
    // The palette holds a resolved colour, so the background must be set again when the theme
    // changes.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        QPalette p = palette();
        p.setColor(QPalette::Window, Theme::color(ThemeColor::panelRaised));
        setPalette(p);
    });
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::color(ThemeColor::panelRaised));
    setPalette(p);
    rebuild();
}

// Deletes every child widget in the layout and starts over, so pointers to the rows or the button
// do not survive a call.
void StoragePopover::rebuild()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const StorageLayout layout = storageLayout(shellbinding::storageInputs(m_model));
    if (layout.workspaceDrive)
        m_layout->addWidget(new DriveUsageView(*layout.workspaceDrive, this));
    if (layout.unmountedRow) {
        auto* row = new QLabel(this);
        row->setObjectName(QStringLiteral("unmountedWorkspace"));
        // The row is rich text for the sake of the icon glyph, so the drive's name is escaped in
        // case it contains characters such as < or &.
        row->setText(QStringLiteral("<span style=\"font-family:'%1'\">%2</span> %3")
                         .arg(Icons::fontFamily(), Icons::materialName(QStringLiteral("externaldrive.badge.xmark")),
                              layout.unmountedRow->toHtmlEscaped()));
        QPalette p = row->palette();
        p.setColor(QPalette::WindowText, Theme::color(ThemeColor::warning));
        row->setPalette(p);
        m_layout->addWidget(row);
    }
    m_layout->addWidget(new DriveUsageView(layout.internalDisk, this));
    if (layout.pathLine) {
        auto* path = new QLabel(this);
        path->setObjectName(QStringLiteral("workspacePath"));
        path->setFont(pixelFont(10, QFont::Normal, true));
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Cut to 580 pixels, roughly two wrapped lines of 292. Eliding in the middle keeps both
        // the start of the path and its last folder readable.
        path->setText(QFontMetrics(path->font()).elidedText(*layout.pathLine, Qt::ElideMiddle, kWidth * 2 - 60));
        path->setWordWrap(true);
        path->setToolTip(*layout.pathLine);
        QPalette p = path->palette();
        p.setColor(QPalette::WindowText, Theme::color(ThemeColor::inkTertiary));
        path->setPalette(p);
        m_layout->addWidget(path);
    }
    auto* button = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Open Workspace in File Manager"), 11.5, this);
    button->setObjectName(QStringLiteral("revealWorkspace"));
    button->setIcon(Icons::icon(QStringLiteral("folder"), ThemeColor::ink));
    button->setEnabled(layout.revealEnabled);
    connect(button, &QPushButton::clicked, this, [this] {
        // The workspace is read at click time, not when the button was built. Without one, or with
        // `reveal` empty, nothing happens.
        if (const auto config = m_model.workspace().config(); config && reveal)
            reveal(config->workspacePath);
    });
    m_layout->addWidget(button, 0, Qt::AlignLeft);
    // Rows may have come or gone, so an open popover takes its new height here.
    adjustSize();
}

void StoragePopover::popUpAbove(QWidget* anchor)
{
    // The position below depends on the height, so the size must be settled first.
    adjustSize();
    const QPoint anchorTop = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    // Centred on the anchor with a gap of 6: a top centre at (600, 1000) and a height of 200 give
    // (440, 794).
    QPoint topLeft(anchorTop.x() - width() / 2, anchorTop.y() - height() - 6);
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the popover on the anchor's screen. If the area's right edge is 1919, the left
        // edge may be at most 1599, so an anchor centred at 1850 gives 1599 instead of 1690.
        topLeft.setX(qBound(area.left(), topLeft.x(), area.right() - width()));
        topLeft.setY(qMax(area.top(), topLeft.y()));
    }
    move(topLeft);
    show();
}

} // namespace sculptory::ui

#include "moc_StoragePopover.cpp"
