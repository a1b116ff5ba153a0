/*
 * Shows the last export as a floating card and takes it away after a pause. The host listens to
 * the export manager: a new record builds a chip or updates the one on show, an empty record
 * slides it out and deletes it. The chip never removes itself; its close button, menu and timer
 * all call the dismissal callback, which clears the manager's record, so removal takes one path.
 * Hovering and modal windows feed one countdown decision. Placement has to come before the
 * entrance animation, which reads the resting place from the chip's position.
 */
#include "ui/utility/activity/ExportPreviewChip.h"

#include "ui/utility/activity/ActivityOverview.h"

#include "core/AppError.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/theme/Icons.h"
#include "ui/theme/MotionPreference.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDrag>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace sculptory::ui {

namespace {

// Margins around the card for its shadow and the close button's overhang.
constexpr int kLeft = 16;
// The close button reaches 6 pixels above the card and 6 past its right side, so the top and right
// margins must stay at least that wide or the disc is cut off.
constexpr int kTop = 8;
constexpr int kRight = 16;
// The shadow lies 7 pixels lower and its widest pass spreads 7 more, so it needs 14 of these.
constexpr int kBottom = 24;

// The close button: a white cross on a half-black disc.
class CloseDisc : public QAbstractButton {
public:
    explicit CloseDisc(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Dismiss"));
        setAccessibleName(QStringLiteral("Dismiss"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.drawEllipse(disc);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = disc.center();
        const qreal r = disc.width() * 0.2;
        painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    }
};

// Copies `source` over `target` through a temporary file beside the target, so a copy that
// fails leaves an existing file as it was.
core::Status replaceWithCopy(const QString& source, const QString& target)
{
    const auto failed = [&](const QString& reason) {
        return core::AppError(QStringLiteral("Couldn\u2019t save a copy"),
                              QStringLiteral("\u201C%1\u201D could not be written: %2").arg(QFileInfo(target).fileName(), reason),
                              QStringLiteral("Choose another folder, or check that the disk has free space."));
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(in.errorString());
    // The returns before commit() rely on the destructor, which discards the temporary file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return failed(out.errorString());
    // Copying a mebibyte at a time keeps memory use independent of the file's size: 2.5 MiB takes
    // three passes. An empty chunk alone doesn't prove a failure, so the error is checked with it.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return failed(in.errorString());
        if (out.write(chunk) != chunk.size())
            return failed(out.errorString());
    }
    // Only here does the target change, when the finished temporary file takes its place.
    if (!out.commit())
        return failed(out.errorString());
    return core::Done{};
}

// Whether a modal window open now blocks `window`: one modal to the whole application, or a
// sheet of `window` itself.
bool blockedByModal(const QWidget* window)
{
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible())
            continue;
        if (top->windowModality() == Qt::ApplicationModal)
            return true;
        // A sheet counts only when its parent lives in `window`; one opened over another window is
        // passed over.
        if (top->windowModality() == Qt::WindowModal && top->parentWidget() && top->parentWidget()->window() == window)
            return true;
    }
    return false;
}

} // namespace

ExportPreviewChip::ExportPreviewChip(exporting::ExportPreview preview, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_preview(std::move(preview))
    , m_onDismiss(std::move(onDismiss))
    , m_close(new CloseDisc(this))
{
    setObjectName(QStringLiteral("exportChip"));
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
    refreshToolTip();
    m_close->setObjectName(QStringLiteral("close"));
    const QRect card = cardRect();
    // QRect::right() is the last pixel inside, hence the + 1. The card spans 16 to 147 across and
    // starts 8 down, so the 18-pixel button lands at (136, 2).
    m_close->move(card.right() + 1 + 6 - m_close->width(), card.top() - 6);
    connect(m_close, &QAbstractButton::clicked, this, &ExportPreviewChip::dismiss);
    m_countdown.setSingleShot(true);
    m_countdown.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    // restartCountdown() starts the timer without naming a length, so the interval must be set
    // before the call that ends this constructor.
    m_countdown.setInterval(kDismissDelay);
    connect(&m_countdown, &QTimer::timeout, this, &ExportPreviewChip::dismiss);
    // These three hooks get working defaults and can be replaced later; an empty one makes its
    // action do nothing.
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    revealPath = revealInFileManager;
    chooseSaveDestination = [this](const QString& suggested, const QString& filter) -> std::optional<QString> {
        QFileDialog dialog(window(), QStringLiteral("Save Export As"), suggested, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(QFileInfo(suggested).fileName());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    // Qt tells the window when a modal window starts and stops blocking it.
    window()->installEventFilter(this);
    // The filter hears only of changes from now on, so a modal window opened earlier has to be
    // looked for once. The filter stays on the window the chip has at this moment; a chip moved to
    // another window would miss that window's events.
    m_behindSheet = blockedByModal(window());
    restartCountdown();
}

bool ExportPreviewChip::eventFilter(QObject* watched, QEvent* event)
{
    // Acts only when the blocked state really changes, since a repeated event would otherwise
    // grant another full countdown. The event itself still goes on to the window.
    if (watched == window() && (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)) {
        const bool behind = event->type() == QEvent::WindowBlocked;
        if (behind != m_behindSheet) {
            m_behindSheet = behind;
            restartCountdown();
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize ExportPreviewChip::sizeHint() const
{
    return {kLeft + kCardSide + kRight, kTop + kCardSide + kBottom};
}

QRect ExportPreviewChip::cardRect() const
{
    return {kLeft, kTop, kCardSide, kCardSide};
}

void ExportPreviewChip::refreshToolTip()
{
    const QString hint =
        QStringLiteral("Saved to Downloads/Sculptory. Drag into another app, double-click to open, or right-click for more");
    setToolTip(m_preview.note.isEmpty() ? hint : m_preview.note + QStringLiteral(". ") + hint);
}

void ExportPreviewChip::setPreview(exporting::ExportPreview preview)
{
    // Compared before the move below overwrites the stored id. The same id means the same export
    // with new details, which are shown without a fresh countdown.
    const bool changed = preview.id != m_preview.id;
    m_preview = std::move(preview);
    refreshToolTip();
    update();
    if (changed)
        restartCountdown();
}

// Starting a running timer begins again from the full 9 seconds, so callers check first that
// something has changed.
void ExportPreviewChip::restartCountdown()
{
    // No countdown while the pointer rests on the chip or a sheet hides it; a full one each
    // time the pointer leaves or the sheet goes.
    if (m_hovering || m_behindSheet)
        m_countdown.stop();
    else
        m_countdown.start();
}

void ExportPreviewChip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (!m_hovering) {
        m_hovering = true;
        restartCountdown();
    }
}

void ExportPreviewChip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_hovering) {
        m_hovering = false;
        restartCountdown();
    }
}

// Only asks for removal: the owner's callback does the rest, and without one the chip stays.
// Stopping the timer first keeps a click and the timeout from both asking.
void ExportPreviewChip::dismiss()
{
    m_countdown.stop();
    if (m_onDismiss)
        m_onDismiss();
}

void ExportPreviewChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card(cardRect());
    // A soft shadow 7 pixels down: a few widening, fading rounded rectangles.
    painter.setPen(Qt::NoPen);
    // Widest first: each pass is 1 pixel narrower per side and a little darker, from int(12.75 * 3
    // / 14) = 2 at i = 12 to int(12.75 * 13 / 14) = 11 at i = 2. The overlap builds up towards the
    // card, and the corner radius grows with the spread so the curves stay parallel.
    for (int i = 14; i >= 1; i -= 2) {
        painter.setBrush(QColor(0, 0, 0, int(0.35 * 255 / 7.0 * (15 - i) / 14.0)));
        painter.drawRoundedRect(card.translated(0, 7).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 12 + i / 2.0,
                                12 + i / 2.0);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    // The clip rounds off the picture and the note's band; restore() lifts it before the border is
    // stroked.
    painter.save();
    painter.setClipPath(shape);
    if (m_preview.isVideo) {
        painter.fillRect(card, Qt::black);
        paintFitted(painter, m_preview.thumbnail, card, true);
        // QRectF::bottom() is the true lower edge, 140 here and not 139 as with QRect, so the
        // badge starts at 140 - 7 - 22 = 111.
        const QRectF badge(card.left() + 7, card.bottom() - 7 - 22, 22, 22);
        painter.setPen(QColor(0, 0, 0, 84));
        Icons::paintSymbol(painter, badge.translated(0, 1), QStringLiteral("play.circle.fill"), 22);
        painter.setPen(Qt::white);
        Icons::paintSymbol(painter, badge, QStringLiteral("play.circle.fill"), 22);
    } else {
        Checkerboard::paint(painter, card, 6);
        paintFitted(painter, m_preview.thumbnail, card.adjusted(6, 6, -6, -6));
    }
    if (!m_preview.note.isEmpty()) {
        // What the export left out, on a band across the card's foot.
        const QRectF band(card.left(), card.bottom() - kNoteBand, card.width(), kNoteBand);
        painter.fillRect(band, Theme::color(ThemeColor::warning));
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QRectF text = band.adjusted(6, 0, -6, 0);
        painter.drawText(text, Qt::AlignCenter, QFontMetrics(font).elidedText(m_preview.note, Qt::ElideRight, int(text.width())));
    }
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void ExportPreviewChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && cardRect().contains(event->position().toPoint()))
        m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

// The caller owns the result; QDrag takes it over in setMimeData(). The file is checked at the
// moment of the drag, since it may have been moved or deleted after the export.
QMimeData* ExportPreviewChip::dragData() const
{
    auto* data = new QMimeData;
    const QFileInfo file(m_preview.url);
    if (file.isFile() && file.isReadable())
        data->setUrls({QUrl::fromLocalFile(file.absoluteFilePath())});
    return data;
}

void ExportPreviewChip::mouseMoveEvent(QMouseEvent* event)
{
    // A slight slip of the hand is no drag: with a start distance of 10, a press at (50, 50) moved
    // to (55, 54) counts 5 + 4 = 9 and is let pass.
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Cleared before exec(), which handles events until the drop, so one press starts one drag at
    // most.
    m_pressAt.reset();
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData());
    if (!m_preview.thumbnail.isNull())
        drag->setPixmap(QPixmap::fromImage(m_preview.thumbnail.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Only copying is offered, so the receiving application isn't invited to move the exported
    // file away.
    drag->exec(Qt::CopyAction);
}

void ExportPreviewChip::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (cardRect().contains(event->position().toPoint()))
        open();
}

void ExportPreviewChip::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once, so the menu can't live on the stack. It deletes itself on closing
    // and, as a child, goes with the chip if that is removed first.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("exportChipMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Save As\u2026")), &QAction::triggered, this, &ExportPreviewChip::saveAs);
    connect(menu->addAction(QStringLiteral("Copy")), &QAction::triggered, this, &ExportPreviewChip::copyToClipboard);
    connect(menu->addAction(QStringLiteral("Show in Folder")), &QAction::triggered, this, &ExportPreviewChip::reveal);
    connect(menu->addAction(QStringLiteral("Open")), &QAction::triggered, this, &ExportPreviewChip::open);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Dismiss")), &QAction::triggered, this, &ExportPreviewChip::dismiss);
    menu->popup(event->globalPos());
}

void ExportPreviewChip::open()
{
    if (openUrl)
        openUrl(QUrl::fromLocalFile(m_preview.url));
}

void ExportPreviewChip::reveal()
{
    if (revealPath)
        revealPath(m_preview.url);
}

void ExportPreviewChip::copyToClipboard()
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    // A video goes onto the clipboard as its file's URL, anything else as the picture held in the
    // preview. The clipboard takes ownership of the data object.
    if (m_preview.isVideo) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(m_preview.url)});
        clipboard->setMimeData(data);
    } else {
        clipboard->setImage(m_preview.thumbnail);
    }
}

void ExportPreviewChip::saveAs()
{
    const QFileInfo file(m_preview.url);
    QString filter;
    // Judged by the name alone, without reading the file. A known type gives, for instance, PNG
    // image (*.png); an unknown type or a missing suffix leaves the filter empty.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    if (!type.isDefault() && !file.suffix().isEmpty())
        filter = QStringLiteral("%1 (*.%2)").arg(type.comment(), file.suffix());
    if (!chooseSaveDestination)
        return;
    const std::optional<QString> destination = chooseSaveDestination(file.absoluteFilePath(), filter);
    if (!destination || destination->isEmpty())
        return;
    if (QFileInfo(*destination).absoluteFilePath() == file.absoluteFilePath())
        return; // saving the file onto itself changes nothing
    const core::Status copied = replaceWithCopy(m_preview.url, *destination);
    if (!copied)
        showAppError(window(), copied.error(), nullptr);
}

// --- ExportChipHost --------------------------------------------------------------------------

ExportChipHost::ExportChipHost(app::AppModel& model, QWidget* parent)
    : QObject(parent)
    , m_exporter(sharedExportManager(model))
    , m_parent(parent)
{
    setObjectName(QStringLiteral("exportChipHost"));
    parent->installEventFilter(this);
    connect(&m_exporter, &exporting::ExportManager::lastExportChanged, this, &ExportChipHost::refresh);
    // Picks up an export recorded before the host existed, which no signal will announce.
    refresh();
}

void ExportChipHost::refresh()
{
    const auto& last = m_exporter.lastExport();
    if (!last) {
        if (m_chip)
            slide(m_chip, false);
        // Let go at once while the old chip may still be sliding out, so an export arriving in
        // that time gets a chip of its own.
        m_chip = nullptr;
        return;
    }
    if (m_chip) {
        m_chip->setPreview(*last);
        place();
        return;
    }
    // The callback clears the record and doesn't touch the chip; removal happens in the first
    // branch above, on the manager's change signal.
    m_chip = new ExportPreviewChip(*last, [exporter = &m_exporter] { exporter->setLastExport(std::nullopt); }, m_parent);
    m_chip->show();
    place();
    // Must follow place(): slide() takes the chip's current position as the one to come to rest
    // at.
    slide(m_chip, true);
}

// The chip comes in from the window's trailing edge as it fades in, and leaves the same way;
// without motion it simply appears and goes.
void ExportChipHost::slide(ExportPreviewChip* chip, bool entering)
{
    // An entering chip already stands at its resting place, so nothing is left to do. A leaving
    // one is deleted later from the event loop, as this may run inside one of its own signals.
    if (MotionPreference::instance().reduceMotion()) {
        if (!entering)
            chip->deleteLater();
        return;
    }
    const QPoint resting = chip->pos();
    const QPoint outside(m_parent->width(), resting.y());
    auto* fade = new QGraphicsOpacityEffect(chip);
    chip->setGraphicsEffect(fade);
    auto* motion = new QParallelAnimationGroup(chip);
    auto* move = new QPropertyAnimation(chip, "pos", motion);
    // Kept so that place() can change the goal while the chip is on its way; moving the widget
    // itself would be undone by the next animation step.
    if (entering)
        m_entering = move;
    move->setDuration(entering ? 350 : 300); // the length of the settling spring
    move->setEasingCurve(QEasingCurve::OutCubic);
    move->setStartValue(entering ? outside : resting);
    move->setEndValue(entering ? resting : outside);
    auto* opacity = new QPropertyAnimation(fade, "opacity", motion);
    opacity->setDuration(move->duration());
    opacity->setStartValue(entering ? 0.0 : 1.0);
    opacity->setEndValue(entering ? 1.0 : 0.0);
    // With the chip as context the handler can't run after it is gone. Once arrived, the chip is
    // fully opaque and needs the effect no longer.
    connect(motion, &QAbstractAnimation::finished, chip, [chip, entering] {
        if (entering)
            chip->setGraphicsEffect(nullptr);
        else
            chip->deleteLater();
    });
    // The group frees itself and both animations at the end, which also empties m_entering.
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* ExportChipHost::statusBar()
{
    // The window's status bar runs along the bottom edge; the chip floats above it, never over
    // the disk chip at its right end.
    auto* bar = m_parent->findChild<QWidget*>(QStringLiteral("statusBar"));
    // The bar is looked for at each placement, as it may appear or be replaced later; the filter
    // goes on only when a different one turns up.
    if (bar && bar != m_statusBar) {
        bar->installEventFilter(this);
        m_statusBar = bar;
    }
    return bar && bar->isVisible() ? bar : nullptr;
}

void ExportChipHost::place()
{
    if (!m_chip)
        return;
    // 20 pixels from the bottom-right corner of the area above the status bar, counted from the card.
    int floor = m_parent->height();
    if (QWidget* bar = statusBar())
        floor = std::min(floor, bar->mapTo(m_parent, QPoint(0, 0)).y());
    const QRect card = m_chip->cardRect();
    // What the widget has beyond the card: 16 pixels right and 24 below. In a 1000 by 700 parent
    // with the bar at 676, the chip goes to (1000 - 20 - 164 + 16, 676 - 20 - 164 + 24) = (832,
    // 516), and the card ends at 980 and 656.
    const int right = m_chip->width() - card.right() - 1;
    const int bottom = m_chip->height() - card.bottom() - 1;
    const QPoint resting(m_parent->width() - 20 - m_chip->width() + right, floor - 20 - m_chip->height() + bottom);
    if (m_entering && m_entering->state() == QAbstractAnimation::Running)
        m_entering->setEndValue(resting); // still sliding in: it comes to rest at the new place
    else
        m_chip->move(resting);
    m_chip->raise();
}

bool ExportChipHost::eventFilter(QObject* watched, QEvent* event)
{
    // Showing and hiding count for the bar too, since either changes the space left for the chip.
    const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move
        || event->type() == QEvent::Show || event->type() == QEvent::Hide;
    if ((watched == m_parent && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        || (watched == m_statusBar && moved))
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace sculptory::ui

#include "moc_ExportPreviewChip.cpp"
