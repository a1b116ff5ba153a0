/*
 * Paints the field itself and opens its list as a separate popup window. A click runs toggleList,
 * which builds one button per option; clicking a row stores the value through setSelection, emits
 * activated and closes the list. m_popup is set while the list exists and decides whether a click
 * opens or closes it. paintEvent reads theme colours at each paint, whereas the rows' style sheets
 * keep those they were built with.
 */
#include "ui/theme/DropdownField.h"

#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace sculptory::ui {

DropdownField::DropdownField(std::vector<Option> options, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &DropdownField::toggleList);
    repaintWithTheme(this);
}

void DropdownField::setSelection(const QVariant& value)
{
    // Setting a selection from code emits nothing; activated comes only from a row click.
    if (m_selection == value)
        return;
    m_selection = value;
    update();
}

QString DropdownField::currentTitle() const
{
    for (const Option& option : m_options)
        if (option.value == m_selection)
            return option.title;
    // No option holds the selection, so the field shows no title.
    return {};
}

QSize DropdownField::sizeHint() const
{
    // The 12 added pixels are the 6 above and 6 below that paintEvent insets.
    return {160, QFontMetrics(pointFont(12)).height() + 12};
}

void DropdownField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(rect(), 8), Theme::color(ThemeColor::card));
    strokeInside(painter, rect(), 8, Theme::color(ThemeColor::hairlineStrong));
    const QRect inner = rect().adjusted(9, 6, -9, -6);
    const QIcon chevron = Icons::icon(QStringLiteral("chevron.up.chevron.down"), ThemeColor::inkTertiary);
    // QRect::right() is the last pixel inside, so 11 pixels starting at right - 10 end flush with
    // the inner edge.
    chevron.paint(&painter, QRect(inner.right() - 10, inner.center().y() - 5, 11, 11));
    painter.setFont(pointFont(12));
    painter.setPen(Theme::color(ThemeColor::ink));
    // Leaves 16 pixels: 11 for the chevron and a gap of 5.
    const QRect title = inner.adjusted(0, 0, -16, 0);
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(currentTitle(), Qt::ElideRight, title.width()));
}

void DropdownField::toggleList()
{
    if (m_popup) {
        m_popup->close();
        return;
    }
    auto* popup = new QFrame(this, Qt::Popup);
    // Closing deletes the popup, whatever closed it, and the destroyed handler below then clears
    // m_popup.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("dropdownList"));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(1);
    for (const Option& option : m_options) {
        const bool marked = option.value == m_selection;
        auto* row = new QPushButton(popup);
        row->setFlat(true);
        row->setMinimumWidth(130);
        row->setText(option.title);
        row->setFont(pointFont(12));
        if (marked)
            row->setIcon(Icons::icon(QStringLiteral("checkmark"), ThemeColor::accent));
        row->setLayoutDirection(Qt::RightToLeft); // the checkmark at the trailing edge
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; border: none; color: %1; }"
                                          "QPushButton:hover { background: %2; border-radius: 6px; }")
                               .arg(Theme::color(marked ? ThemeColor::accent : ThemeColor::ink).name(),
                                    Theme::color(ThemeColor::inset).name()));
        connect(row, &QPushButton::clicked, this, [this, value = option.value] {
            // Stored before the signal, so listeners reading selection() get the new value.
            // Clicking the marked row still emits activated.
            setSelection(value);
            emit activated(value);
            if (m_popup)
                m_popup->close();
        });
        layout->addWidget(row);
    }
    m_popup = popup;
    connect(popup, &QObject::destroyed, this, [this] { m_popup = nullptr; });
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint(0, height() + 2)));
    popup->show();
}

} // namespace sculptory::ui

#include "moc_DropdownField.cpp"
