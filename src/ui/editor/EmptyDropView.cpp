/*
 * Paints the card shown while nothing is loaded and opens the image chooser when it is clicked.
 * The card is a button that draws everything itself, while the view around it only centres it and
 * connects its click. The painting moves a running vertical position down from the tile to the
 * caption, so its steps depend on their order.
 */
#include "ui/editor/EmptyDropView.h"

#include "ui/editor/EditorWidgets.h"
#include "ui/editor/OpenPanels.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

namespace sculptory::ui::editor {

EmptyDropCard::EmptyDropCard(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("emptyDropCard"));
    setFixedSize(460, 300);
    setCursor(Qt::PointingHandCursor);
    // The painted words are not the button's text, so assistive tools need this name; it repeats
    // the title drawn below.
    setAccessibleName(QStringLiteral("Drop a photo or a short video"));
    repaintWithTheme(this);
}

void EmptyDropCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 pen, so the outline is not clipped at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);
    painter.fillPath(shape, Theme::color(ThemeColor::card));
    QPen dashed(Theme::color(ThemeColor::hairlineStrong), 1.5);
    // Four units of 1.5 make a dash of 6, followed by a gap of 5.
    dashed.setDashPattern({6 / 1.5, 5 / 1.5}); // in units of the pen's width
    painter.setPen(dashed);
    painter.drawPath(shape);

    // Icon tile, title block and caption, centred as one column with 14 between them.
    QFont titleFont = font();
    setTextSize(titleFont, 15);
    titleFont.setWeight(QFont::DemiBold);
    QFont linkFont = font();
    setTextSize(linkFont, 12.5);
    QFont captionFont(QStringLiteral("monospace"));
    // Lets Qt fall back to another fixed-pitch font where no family has that name.
    captionFont.setStyleHint(QFont::Monospace);
    setTextSize(captionFont, 10);
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    const qreal linkHeight = QFontMetricsF(linkFont).height();
    const qreal captionHeight = QFontMetricsF(captionFont).height();
    // Must list the same heights and gaps as the steps of y below, or the column drifts off
    // centre. With text heights of 18, 15 and 12 the total is 135, and the tile starts at 150 -
    // 67.5 = 82.5.
    const qreal total = 58 + 14 + titleHeight + 4 + linkHeight + 14 + captionHeight;
    qreal y = card.center().y() - total / 2;

    const QRectF tile(card.center().x() - 29, y, 58, 58);
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, 13, 13);
    painter.fillPath(tileShape, Theme::color(ThemeColor::inset));
    Icons::icon(QStringLiteral("photo.badge.plus"), ThemeColor::accent)
        .paint(&painter, QRectF(tile.center().x() - 16, tile.center().y() - 16, 32, 32).toRect());
    y = tile.bottom() + 14;

    painter.setFont(titleFont);
    painter.setPen(Theme::color(ThemeColor::ink));
    painter.drawText(QRectF(card.left(), y, card.width(), titleHeight), Qt::AlignCenter,
                     QStringLiteral("Drop a photo or a short video"));
    y += titleHeight + 4;
    painter.setFont(linkFont);
    painter.setPen(Theme::color(ThemeColor::accent));
    painter.drawText(QRectF(card.left(), y, card.width(), linkHeight), Qt::AlignCenter,
                     QStringLiteral("or browse files\u2026"));
    y += linkHeight + 14;
    painter.setFont(captionFont);
    painter.setPen(Theme::color(ThemeColor::inkTertiary));
    painter.drawText(QRectF(card.left(), y, card.width(), captionHeight), Qt::AlignCenter,
                     QStringLiteral("PNG \u00B7 JPEG \u00B7 HEIC \u00B7 MP4 \u00B7 MOV \u00B7 a slow orbit works best"));
}

EmptyDropView::EmptyDropView(app::AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_card(new EmptyDropCard(this))
{
    setObjectName(QStringLiteral("emptyDropView"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_card, 0, 0, Qt::AlignCenter);
    // The window is looked up at the click, not at construction, so the chooser opens over the one
    // the view is in by then. The model is held by reference and must outlive the view.
    connect(m_card, &QAbstractButton::clicked, this, [this, &model] { chooseImageViaPanel(model, window()); });
}

} // namespace sculptory::ui::editor

#include "moc_EmptyDropView.cpp"
