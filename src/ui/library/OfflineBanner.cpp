/*
 * Builds and paints a warning strip: an icon, a title over a wrapping message, and a button that
 * runs the callback given at construction. The constructor leaves both labels without text, so
 * `setTexts` has to be called before the strip says anything. The background is painted by the
 * widget itself from the theme's warning colour, beneath the child widgets.
 */
#include "ui/library/OfflineBanner.h"

#include "ui/library/CardPainting.h"
#include "ui/library/EmptyStates.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace sculptory::ui::library {

OfflineBanner::OfflineBanner(std::function<void()> locate, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("offlineBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(new SymbolIcon(QStringLiteral("externaldrive.badge.xmark"), ThemeColor::warning, 22, 0, this), 0,
                   Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("offlineTitle"));
    // Plain text keeps Qt from guessing at rich text, so a title that contains "<" or "&" is shown
    // as written. The message gets the same treatment.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(sizedFont(m_title->font(), 10, QFont::DemiBold));
    setTextColor(m_title, ThemeColor::ink);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("offlineMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(sizedFont(m_message->font(), 9));
    setTextColor(m_message, ThemeColor::inkSecondary);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    // The text column takes the spare width, which gives the wrapping message room and holds the
    // button at the far end.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    auto* button = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Locate Workspace\u2026"), 12, this);
    button->setObjectName(QStringLiteral("locateWorkspace"));
    // `locate` must hold a callable, because a click invokes it without a check and an empty
    // `std::function` would throw. It is moved into the connection, so it cannot be used after
    // this line.
    connect(button, &QPushButton::clicked, this, std::move(locate));
    row->addWidget(button, 0, Qt::AlignTop);
}

void OfflineBanner::setTexts(const QString& title, const QString& message)
{
    m_title->setText(title);
    m_message->setText(message);
}

void OfflineBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The colour is looked up on each paint, so a changed theme shows at the next repaint. The low
    // alpha lets the surface behind tint through.
    QColor fill = Theme::color(ThemeColor::warning);
    fill.setAlphaF(0.10);
    painter.fillRect(rect(), fill);
    QColor rule = Theme::color(ThemeColor::warning);
    rule.setAlphaF(0.30);
    // The one-pixel rule is drawn after the fill and blends over it along the bottom edge.
    painter.fillRect(QRect(0, height() - 1, width(), 1), rule);
}

} // namespace sculptory::ui::library

#include "moc_OfflineBanner.cpp"
