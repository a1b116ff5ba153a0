/*
 * Paints the destination cards and arranges them in a grid that reports clicks through `picked`. A
 * click does not select a card by itself: the owner stores the choice and calls `refresh`, which
 * gives each card its selected and available state. Texts, symbols and availability come from the
 * destination rules, so only drawing and layout are decided here. The cards are child widgets of
 * the grid, and `m_cards` merely points at them.
 */
#include "ui/exportsheet/DestinationGrid.h"

#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedLabels.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace sculptory::ui {

DestinationCard::DestinationCard(ExportDestination destination, QWidget* parent)
    : QAbstractButton(parent), m_destination(destination)
{
    setObjectName(QStringLiteral("destination-") + toRaw(destination));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title(destination));
    repaintWithTheme(this);
}

// The two states are independent, so a card can be selected and unavailable at once. Disabling it
// stops clicks, and the tooltip then says that the model has no file for it.
void DestinationCard::setState(bool selected, bool available)
{
    m_selected = selected;
    m_available = available;
    setEnabled(available);
    setToolTip(destinationHelp(m_destination, available));
    update();
}

QSize DestinationCard::sizeHint() const
{
    // The height adds up the rows `paintEvent` draws at fixed offsets: margin 10, icon 18, gap 4,
    // title 16, gap 4, subtitle 14, margin 10, in all 76. The title therefore starts at 32 and the
    // subtitle at 52; change both places together.
    return {120, 10 + 18 + 4 + 16 + 4 + 14 + 10};
}

void DestinationCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_available ? 1.0 : 0.45);
    // Inset by half of the 1.5 wide selected outline, which would otherwise be clipped at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setBrush(Theme::color(m_selected ? ThemeColor::accentSoft : ThemeColor::card));
    painter.setPen(m_selected ? QPen(Theme::color(ThemeColor::accent), 1.5) : QPen(Theme::color(ThemeColor::hairlineStrong), 1));
    painter.drawRoundedRect(box, 9, 9);

    const QIcon icon = Icons::icon(symbol(m_destination), m_selected ? ThemeColor::accent : ThemeColor::inkSecondary);
    const QRect iconRect(width() / 2 - 9, 10, 18, 18);
    icon.paint(&painter, iconRect);

    QFont titleFont = font();
    setTextSize(titleFont, 11);
    titleFont.setWeight(QFont::Medium);
    const QString titleText = title(m_destination);
    // Shrinks down to 85 % before it would be cut.
    for (qreal size = 11; size >= 11 * 0.85; size -= 0.25) {
        // Sizes run from 11 down to 9.5 in quarter steps, as the next one, 9.25, is below the
        // limit of 9.35. A title that still does not fit is drawn at 9.5.
        setTextSize(titleFont, size);
        if (QFontMetricsF(titleFont).horizontalAdvance(titleText) <= width() - 8)
            break;
    }
    painter.setFont(titleFont);
    painter.setPen(Theme::color(ThemeColor::ink));
    painter.drawText(QRectF(4, 32, width() - 8, 16), Qt::AlignCenter, titleText);

    QFont small = font();
    setTextSize(small, 9.5);
    painter.setFont(small);
    painter.setPen(Theme::color(ThemeColor::inkTertiary));
    painter.drawText(QRectF(4, 52, width() - 8, 14), Qt::AlignCenter, subtitle(m_destination));
}

DestinationGrid::DestinationGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("destinationGrid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(themedLabel(QStringLiteral("Where will you use it?"), 12.5, ThemeColor::ink, QFont::DemiBold, this));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const ExportDestination destination : kAllExportDestinations) {
        auto* card = new DestinationCard(destination, this);
        connect(card, &QAbstractButton::clicked, this, [this, destination] { emit picked(destination); });
        // Fills row by row: index 4 goes to row 1, column 1.
        grid->addWidget(card, index / 3, index % 3);
        m_cards.push_back(card);
        ++index;
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
}

void DestinationGrid::refresh(ExportDestination selected, const core::GenerationJob& job)
{
    for (DestinationCard* card : m_cards)
        card->setState(card->destination() == selected, destinationAvailable(card->destination(), job));
}

DestinationCard* DestinationGrid::card(ExportDestination destination) const
{
    for (DestinationCard* card : m_cards) {
        if (card->destination() == destination)
            return card;
    }
    return nullptr;
}

} // namespace sculptory::ui

#include "moc_DestinationGrid.cpp"
