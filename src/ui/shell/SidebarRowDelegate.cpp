/*
 * Paints the two kinds of sidebar row, project rows and library scope rows, over one shared
 * highlight. When the model reports inserted rows, each gets a clock in m_arrivals under its
 * selection key, and a frame timer repaints the viewport until the last clock has run out.
 * Painting a project row reads that clock through arrival() and turns it into opacity and a small
 * upward offset. The first paint also sets m_drawn, and until then inserted rows start no clock.
 */
#include "ui/shell/SidebarRowDelegate.h"

#include "ui/shell/ProjectShellState.h"
#include "ui/shell/SidebarListModel.h"
#include "ui/theme/ElidedLine.h"
#include "ui/theme/Icons.h"
#include "ui/theme/MotionPreference.h"
#include "ui/theme/RoundedFill.h"
#include "ui/theme/Theme.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <iterator>

namespace sculptory::ui {

// Selection wins over hover, so a selected row under the pointer shows the accent tint alone, and
// a row with neither state leaves the painter untouched. It sets no render hint itself: both
// delegates turn antialiasing on before they call it, which keeps the rounded corners smooth.
void paintSidebarRowBackground(QPainter* painter, const QStyleOptionViewItem& option)
{
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    QColor fill;
    if (selected)
        fill = Theme::twoTone(ThemeColor::accent).resolve(Theme::instance().isDark()), fill.setAlphaF(0.18f);
    else if (hovered)
        fill = Theme::color(ThemeColor::ink), fill.setAlphaF(0.07f);
    else
        return;
    // The inset of 1 at top and bottom leaves a 2 pixel gap between the fills of neighbouring
    // rows; a 200 × 40 row gets a fill of 192 × 38.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 7, 7);
    painter->fillPath(shape, fill);
}

namespace {
constexpr int kArrivalMs = 240; // the length of the list's settling spring
} // namespace

SidebarRowDelegate::SidebarRowDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    // About 60 frames a second. The timer is only set up here; rowsArrived() starts it and tick()
    // stops it, so a settled list costs no repaints.
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, &SidebarRowDelegate::tick);
    // Only the model the view holds at this moment is watched, so the view needs its model before
    // the delegate is made; without one, rows are still painted but never fade in.
    if (view->model())
        connect(view->model(), &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { rowsArrived(first, last); });
}

void SidebarRowDelegate::rowsArrived(int first, int last)
{
    // A list that has never painted a row has m_drawn false, so the first row put into an empty
    // list appears at once, like the rows read at start.
    if (MotionPreference::instance().reduceMotion() || !m_view || !m_view->isVisible() || !m_drawn)
        return;
    // Both ends are inclusive. The signal comes after the insertion, so the new rows can already
    // be read from the model.
    for (int row = first; row <= last; ++row) {
        const auto project = m_view->model()->index(row, 0).data(SidebarListModel::ProjectRole).value<SidebarProject>();
        // A key that is still arriving and is inserted again has its clock restarted, so it fades
        // in from 0 once more.
        m_arrivals[project.id.key()].start();
    }
    m_frames.start();
}

void SidebarRowDelegate::tick()
{
    // erase() hands back the next entry, so the loop steps forward itself only when it keeps one.
    for (auto it = m_arrivals.begin(); it != m_arrivals.end();)
        it = it.value().elapsed() >= kArrivalMs ? m_arrivals.erase(it) : std::next(it);
    if (m_arrivals.isEmpty())
        m_frames.stop();
    // The repaint also follows the tick that removed the last clock: that frame draws the row at
    // full opacity and in its final place.
    if (m_view)
        m_view->viewport()->update();
}

double SidebarRowDelegate::arrival(const QString& id) const
{
    const auto it = m_arrivals.constFind(id);
    if (it == m_arrivals.cend())
        return 1;
    // A late frame can read more than 240 ms, hence the clamp. At 60 ms t is 0.25 and the result
    // is 1 - 0.75³, about 0.58; at 120 ms it is already 0.875.
    const double t = std::clamp(double(it.value().elapsed()) / kArrivalMs, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t) * (1 - t); // eases out, like a damped spring
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    m_drawn = true;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const auto row = index.data(SidebarListModel::ProjectRole).value<SidebarProject>();
    // Opacity and offset are set before anything is drawn, so highlight, thumbnail and text move
    // as one. At 0.875 the row stands 0.75 pixels above its place.
    if (const double come = arrival(row.id.key()); come < 1) {
        painter->setOpacity(come);
        painter->translate(0, (1 - come) * -6); // drops into its place from just above
    }
    paintSidebarRowBackground(painter, option);
    const QRect r = option.rect.adjusted(12, 0, -12, 0);

    // Thumbnail: the picture fitted with 2 points to spare, else a placeholder symbol.
    const QRect thumbCell(r.left(), r.center().y() - 15, 30, 30);
    const QRectF thumb(thumbCell);
    fillRoundedRect(*painter, thumbCell, 6, Theme::color(ThemeColor::inset));
    const QImage image = index.data(SidebarListModel::ThumbnailRole).value<QImage>();
    if (!image.isNull()) {
        // Small pictures are enlarged as well as large ones reduced: 64 × 48 becomes 26 × 19.5,
        // and 13 × 13 becomes 26 × 26.
        const QSizeF fitted = QSizeF(image.size()).scaled(26, 26, Qt::KeepAspectRatio);
        const QRectF target(thumb.center().x() - fitted.width() / 2, thumb.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        QPainterPath thumbShape;
        thumbShape.addRoundedRect(thumb, 6, 6);
        painter->setClipPath(thumbShape);
        painter->drawImage(target, image);
        // With the clip left on, the ring and the text below would be cut to the thumbnail cell.
        painter->setClipping(false);
    } else {
        QString symbol = QStringLiteral("cube.transparent");
        if (row.kind == SidebarProject::Kind::queued)
            symbol = QStringLiteral("clock");
        else if (row.kind == SidebarProject::Kind::composer)
            symbol = QStringLiteral("photo.badge.plus");
        painter->setPen(Theme::color(ThemeColor::inkTertiary));
        Icons::paintSymbol(*painter, thumb, symbol, 15);
    }

    // Progress ring while running.
    int right = r.right();
    if (row.kind == SidebarProject::Kind::running) {
        const QRectF ring(right - 13, r.center().y() - 7, 14, 14);
        painter->setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 2));
        painter->drawEllipse(ring.adjusted(1, 1, -1, -1));
        painter->setPen(QPen(Theme::color(ThemeColor::accent), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, from three o'clock and counterclockwise. The
        // start of 90 * 16 is therefore the top, and the negative span runs clockwise: 25 percent
        // gives -1440, a quarter turn.
        painter->drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, -int(360 * 16 * qBound(0, row.percent, 100) / 100.0));
        right -= 20;
    }

    // Name and subtitle, one line each, cut at the end.
    const int textLeft = int(thumb.right()) + 9;
    // In a row 200 wide starting at 0, the text begins at 51 and is 136 wide, or 116 while the
    // ring takes its 20 pixels.
    const int textWidth = right - textLeft;
    QFont nameFont = option.font;
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::Medium);
    QFont subtitleFont = option.font;
    subtitleFont.setPixelSize(11);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    const int top = r.center().y() - (nameHeight + 1 + subtitleHeight) / 2;
    painter->setFont(nameFont);
    painter->setPen(Theme::color(ThemeColor::ink));
    drawElidedLine(*painter, QRect(textLeft, top, textWidth, nameHeight), row.name);
    ThemeColor subtitleColor = ThemeColor::inkSecondary;
    if (row.kind == SidebarProject::Kind::running)
        subtitleColor = ThemeColor::accent;
    else if (row.kind == SidebarProject::Kind::failed)
        subtitleColor = ThemeColor::danger;
    painter->setFont(subtitleFont);
    painter->setPen(Theme::color(subtitleColor));
    drawElidedLine(*painter, QRect(textLeft, top + nameHeight + 1, textWidth, subtitleHeight),
                   index.data(SidebarListModel::SubtitleRole).toString());
    // Takes back the opacity and offset too, which would otherwise carry over to whatever is drawn
    // next with this painter.
    painter->restore();
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {200, 40};
}

// The model behind this delegate gives the symbol's name as a string under DecorationRole and the
// count under Qt::UserRole + 1. SidebarListModel uses that same number for ProjectRole, so the two
// delegates can't swap models. The title stops 40 pixels short of the right edge to leave room for
// the count.
void SidebarScopeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintSidebarRowBackground(painter, option);
    const QRect r = option.rect.adjusted(12, 0, -12, 0);
    painter->setPen(Theme::color(ThemeColor::accent));
    Icons::paintSymbol(*painter, QRect(r.left(), r.top(), 18, r.height()), index.data(Qt::DecorationRole).toString(), 15);
    QFont titleFont = option.font;
    titleFont.setPixelSize(13);
    painter->setFont(titleFont);
    painter->setPen(Theme::color(ThemeColor::ink));
    painter->drawText(r.adjusted(26, 0, -40, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    QFont countFont = option.font;
    countFont.setPixelSize(11);
    countFont.setStyleHint(QFont::Monospace);
    countFont.setFamily(QStringLiteral("monospace"));
    painter->setFont(countFont);
    painter->setPen(Theme::color(ThemeColor::inkSecondary));
    painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, index.data(Qt::UserRole + 1).toString());
    painter->restore();
}

QSize SidebarScopeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {200, 28};
}

} // namespace sculptory::ui

#include "moc_SidebarRowDelegate.cpp"
