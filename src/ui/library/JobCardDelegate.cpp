/*
 * Draws one grid cell per call, reading the row's data from a LibraryGridModel and taking its
 * rectangles from CardGeometry::inCell. paint() sends a row to the queued tile or the job card,
 * and the job card is built up in layers: picture, veil, badge and buttons, bottom status, border,
 * then the text lines. The hover state comes in through setHover() and painting just reads it. The
 * easing is worked out from the time elapsed at the moment of painting and nothing here asks for a
 * repaint, so a view that wants to show it has to keep repainting while isHoverMoving() is true.
 */
#include "ui/library/JobCardDelegate.h"

#include "app/AppModel.h"
#include "ui/library/CardPainting.h"
#include "ui/library/LibraryGridModel.h"
#include "ui/library/LibraryState.h"
#include "ui/library/LibraryTexts.h"
#include "ui/theme/ElidedLine.h"
#include "ui/theme/Icons.h"
#include "ui/theme/MotionPreference.h"
#include "ui/theme/RoundedFill.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QPainter>
#include <QPainterPath>

namespace sculptory::ui::library {

namespace {

// The switch has no default label, so a compiler that checks enum switches can point out a tint
// added later; the last return covers a value outside the enum.
ThemeColor tintColor(PillSpec::Tint tint)
{
    switch (tint) {
    case PillSpec::Tint::inkSecondary: return ThemeColor::inkSecondary;
    case PillSpec::Tint::danger: return ThemeColor::danger;
    case PillSpec::Tint::warning: return ThemeColor::warning;
    }
    return ThemeColor::inkSecondary;
}

// The picture fitted inside `area` less 14 points on every side.
void paintPicture(QPainter& painter, const QRect& area, const QImage& image, qreal opacity)
{
    // Takes 28 off both dimensions, so a 198-wide area leaves 170 for the picture, and an area of
    // 28 or less leaves an empty box and paints nothing.
    const QRect box = area.adjusted(14, 14, -14, -14);
    if (image.isNull() || box.isEmpty())
        return;
    // Small pictures are enlarged as well as large ones reduced. A 400x200 picture in a 170x170
    // box becomes 170x85 and starts 42 below the top of the box.
    const QSize size = image.size().scaled(box.size(), Qt::KeepAspectRatio);
    const QRect target(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
                       size.width(), size.height());
    painter.save();
    // setOpacity replaces the painter's opacity instead of multiplying it, so the surrounding save
    // and restore are what bring the earlier value back.
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

// The picture without colour, keeping its transparency.
QImage desaturated(const QImage& image)
{
    // The 32-bit format makes the QRgb cast below valid, and its colours are not premultiplied, so
    // they can change without touching alpha. If the picture already has this format the copy
    // shares its pixels until the non-const scanLine() detaches it, which keeps the caller's image
    // unchanged.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return grey;
}

void fillRounded(QPainter& painter, const QRect& rect, const QColor& color)
{
    fillRoundedRect(painter, rect, 12, color);
}

} // namespace

JobCardDelegate::JobCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void JobCardDelegate::setHover(int row, QImage frame, int frames)
{
    // The clock restarts only when the row changes, so new turntable frames for the same card
    // don't replay the fade. Going from row 3 to row 5 makes 3 the card that fades out; going to
    // -1 fades the last card out with none coming in.
    if (row != m_hoverRow) {
        m_leftRow = m_hoverRow;
        m_hoverChanged.start();
    }
    m_hoverRow = row;
    m_hoverFrame = std::move(frame);
    m_hoverFrames = frames;
}

namespace {
constexpr qint64 kHoverMs = 120;
} // namespace

bool JobCardDelegate::isHoverMoving() const
{
    // The timer is invalid until the first hover change, which counts as not moving.
    return !MotionPreference::instance().reduceMotion() && m_hoverChanged.isValid()
        && m_hoverChanged.elapsed() < kHoverMs;
}

double JobCardDelegate::hoverAmount(int row) const
{
    // Just two rows can show any hover look: the one entered and the one left. Once the easing is
    // over t stays 1, giving 1 for the first and 0 for the second.
    if (row != m_hoverRow && row != m_leftRow)
        return 0;
    double t = 1;
    if (isHoverMoving()) {
        const double x = double(m_hoverChanged.elapsed()) / kHoverMs;
        // Two parabolas that meet at one half. After 30 ms x is 0.25 and t is 0.125, so the
        // entered card shows 0.125 and the left one 0.875; after 60 ms both show 0.5.
        t = x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x); // ease in and out
    }
    return row == m_hoverRow ? t : 1 - t;
}

QSize JobCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return m_cellSize;
}

void JobCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The index must come straight from a LibraryGridModel. With a proxy model in between, the
    // cast gives null and the cell stays blank.
    const auto* model = qobject_cast<const LibraryGridModel*>(index.model());
    if (!model)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (model->isQueued(index.row()))
        paintQueued(*painter, option.rect, *model, index.row(), option.font);
    else
        paintJob(*painter, option.rect, *model, index.row(), option.font);
    painter->restore();
}

void JobCardDelegate::paintJob(QPainter& painter, const QRect& cell, const LibraryGridModel& model, int row,
                               const QFont& base) const
{
    // The pointer is used unchecked, so the row must be one that isQueued() denies, as paint()
    // ensures.
    const core::GenerationJob& job = *model.job(row);
    const LibraryState& state = model.state();
    const CardGeometry g = CardGeometry::inCell(cell);
    // This flips at once and drives the turntable frame and rotate hint, while the eased amount
    // drives the buttons and border, so a card just left still shows those as they fade.
    const bool hovering = row == m_hoverRow;
    const double hoverShown = hoverAmount(row); // the hover look, easing in or out
    const bool selected = state.selection().contains(job.id);
    const bool available = state.isAvailable(job);
    const auto live = state.live(job);

    // Picture area. The picture sits 14 points inside the rounded area, so nothing needs a
    // clip (a rounded clip path is the costliest thing a raster paint can be asked for).
    painter.save();
    fillRounded(painter, g.preview, Theme::color(ThemeColor::inset));
    const QImage picture = hovering && !m_hoverFrame.isNull() ? m_hoverFrame : model.picture(row);
    if (picture.isNull()) {
        Icons::icon(QStringLiteral("cube.transparent"), ThemeColor::inkTertiary)
            .paint(&painter, QRect(g.preview.center() - QPoint(12, 12), QSize(24, 24)));
    } else if (live) {
        // Greyed while the job runs: no colour, faded.
        paintPicture(painter, g.preview, desaturated(picture), 0.45);
    } else {
        paintPicture(painter, g.preview, picture, 1.0);
    }
    // Drawn after the picture so that it fades it, and before the badge and buttons so that they
    // keep their full strength.
    if (!available && job.status == core::JobStatus::completed) {
        QColor veil = Theme::color(ThemeColor::panel);
        veil.setAlphaF(0.55);
        fillRounded(painter, g.preview, veil);
        const QString text = QStringLiteral("Offline");
        const QSize size = pillSize(text, base);
        paintPill(painter, g.preview.center() - QPoint(size.width() / 2, size.height() / 2), text,
                  QStringLiteral("externaldrive.badge.xmark"), ThemeColor::warning, base);
    }

    // Top row: badge at the left, hover buttons at the right.
    const QPoint badgeAt = g.preview.topLeft() + QPoint(8, 8);
    // Both badges use the same corner, so a simulated photo scan shows just the chip.
    if (job.backendID == QLatin1String("mock")) {
        paintTagChip(painter, badgeAt, QStringLiteral("SIMULATED"), ThemeColor::warning, base);
    } else if (job.generatorID == kPhotoScanID) {
        const QRect circle(badgeAt, QSize(26, 26));
        QColor fill = Theme::color(ThemeColor::card);
        fill.setAlphaF(0.7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        Icons::icon(QStringLiteral("camera.viewfinder"), ThemeColor::inkSecondary).paint(&painter, circle.adjusted(5, 5, -5, -5));
    }
    if (hoverShown > 0) {
        // The fade multiplies the current opacity, which is then put back by hand so that the
        // bottom status is not faded too.
        const qreal opacity = painter.opacity();
        painter.setOpacity(opacity * hoverShown);
        if (available && job.status == core::JobStatus::completed)
            paintTileButton(painter, g.exportButton, QStringLiteral("square.and.arrow.up"));
        paintTileButton(painter, g.moreButton, QStringLiteral("ellipsis"));
        painter.setOpacity(opacity);
    }

    // Bottom status.
    const QRect inner = g.preview.adjusted(8, 8, -8, -8);
    // At most one of the three is drawn: progress comes before the status pill, and the rotate
    // hint appears when neither applies.
    if (live) {
        const QFont font = sizedFont(base, 8.5, QFont::Medium);
        const QFontMetrics metrics(font);
        // Padding 8, the text, a gap of 5, the 4-high bar, padding 8: text 12 high gives a box of
        // 37.
        const int boxHeight = 8 + metrics.height() + 5 + 4 + 8;
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a bottom of 99
        // and a height of 37 the box starts at 63 and covers rows 63 to 99.
        const QRect box(inner.left(), inner.bottom() - boxHeight + 1, inner.width(), boxHeight);
        QColor fill = Theme::color(ThemeColor::card);
        fill.setAlphaF(0.85);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(box), 8, 8);
        const QRect textRow(box.left() + 8, box.top() + 8, box.width() - 16, metrics.height());
        painter.setFont(font);
        painter.setPen(Theme::color(ThemeColor::ink));
        painter.drawText(textRow, Qt::AlignLeft | Qt::AlignVCenter, live->stage);
        painter.drawText(textRow, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1%").arg(live->percent));
        const QRectF track(textRow.left(), textRow.bottom() + 1 + 5, textRow.width(), 4);
        painter.setBrush(Theme::color(ThemeColor::hairline));
        painter.drawRoundedRect(track, 2, 2);
        QRectF done = track;
        // The clamp keeps the bar inside its track: 40 percent of a 150-wide track is 60, and
        // anything above 100 fills it.
        done.setWidth(track.width() * qBound(0, live->percent, 100) / 100.0);
        painter.setBrush(Theme::color(ThemeColor::accent));
        painter.drawRoundedRect(done, 2, 2);
    } else if (const auto pill = statusPill(job)) {
        const QSize size = pillSize(pill->text, base);
        paintPill(painter, QPoint(inner.left(), inner.bottom() - size.height() + 1), pill->text, pill->symbol,
                  tintColor(pill->tint), base);
    } else if (hovering && m_hoverFrames >= 2) {
        Icons::icon(QStringLiteral("arrow.left.and.right"), ThemeColor::inkTertiary)
            .paint(&painter, g.rotateHint);
    }
    painter.restore();

    // Border: selection, else hover.
    if (selected) {
        painter.setPen(QPen(Theme::color(ThemeColor::accent), 2.5));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so moving in by half the 2.5 pen width keeps the whole
        // line inside the preview.
        painter.drawRoundedRect(QRectF(g.preview).adjusted(1.25, 1.25, -1.25, -1.25), 11, 11);
    } else if (hoverShown > 0) {
        QColor line = Theme::color(ThemeColor::hairlineStrong);
        // Scales the colour's own alpha, so a translucent hairline ends at its normal strength.
        line.setAlphaF(line.alphaF() * float(hoverShown));
        painter.setPen(QPen(line, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(g.preview).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

    // Name and subtitle.
    paintHighlightedText(painter, g.name, job.name, state.model().librarySearch(), sizedFont(base, 10, QFont::DemiBold),
                         Theme::color(ThemeColor::ink));
    // A running job takes the accent colour whatever its stored status says.
    const ThemeColor subtitleColor = live ? ThemeColor::accent
        : job.status == core::JobStatus::failed ? ThemeColor::danger
                                                : ThemeColor::inkSecondary;
    painter.setFont(sizedFont(base, 8.5));
    painter.setPen(Theme::color(subtitleColor));
    const QString subtitle = cardSubtitle(job, live, state.now());
    drawElidedLine(painter, g.subtitle, subtitle);
}

void JobCardDelegate::paintQueued(QPainter& painter, const QRect& cell, const LibraryGridModel& model, int row,
                                  const QFont& base) const
{
    // Needs a row for which isQueued() is true, since the request is dereferenced unchecked.
    const generation::QueuedRequest& request = *model.request(row);
    const CardGeometry g = CardGeometry::inCell(cell);
    painter.save();
    fillRounded(painter, g.preview, Theme::color(ThemeColor::inset));
    paintPicture(painter, g.preview, model.picture(row), 0.55);
    const QString text = queuedPillText(model.queuePosition(row));
    const QSize size = pillSize(text, base);
    // The pill's last row ends 8 above the preview's bottom row; the + 1 again makes up for
    // bottom() being inclusive.
    paintPill(painter, QPoint(g.preview.left() + 8, g.preview.bottom() - 8 - size.height() + 1), text,
              QStringLiteral("clock"), ThemeColor::inkSecondary, base);
    painter.restore();

    painter.setFont(sizedFont(base, 9.5, QFont::DemiBold));
    painter.setPen(Theme::color(ThemeColor::ink));
    drawElidedLine(painter, g.name, request.name);
    painter.setFont(sizedFont(base, 8.5));
    painter.setPen(Theme::color(ThemeColor::inkSecondary));
    painter.drawText(g.subtitle, Qt::AlignLeft | Qt::AlignVCenter, presetTitle(request.preset));
}

} // namespace sculptory::ui::library

#include "moc_JobCardDelegate.cpp"
