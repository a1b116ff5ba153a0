/*
 * Shows a tinted card with the licence sentence and one or two link-like buttons. The constructor
 * lays out the card and keeps the terms text, which showTerms puts into a popup under the first
 * button when asked. The second button is made just for a usable web address. The popup deletes
 * itself on closing, and the weak pointer to it then becomes null, which is what allows it to be
 * opened again.
 */
#include "ui/exportsheet/LicencePopover.h"

#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedLabels.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace sculptory::ui {

namespace {

QToolButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    setTextSize(font, 11);
    button->setFont(font);
    // The style sheet holds a fixed colour name, so it must be rebuilt when the theme changes.
    // With the button as context, the connection ends when the button is deleted.
    const auto paint = [button] {
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 0; }")
                                  .arg(Theme::color(ThemeColor::accent).name()));
    };
    paint();
    QObject::connect(&Theme::instance(), &Theme::changed, button, paint);
    return button;
}

} // namespace

LicenceReminder::LicenceReminder(const QString& sentence, const QString& terms, const QString& licenceUrl, QWidget* parent)
    : QFrame(parent), m_termsText(terms)
{
    setObjectName(QStringLiteral("licenceReminder"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(iconLabel(QStringLiteral("exclamationmark.shield"), ThemeColor::warning, 14, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    QLabel* text = themedLabel(sentence, 11, ThemeColor::ink, QFont::Normal, this);
    text->setObjectName(QStringLiteral("licenceSentence"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto* links = new QHBoxLayout;
    links->setSpacing(10);
    m_terms = linkButton(QStringLiteral("Read the terms"), this);
    m_terms->setObjectName(QStringLiteral("licenceTerms"));
    connect(m_terms, &QToolButton::clicked, this, &LicenceReminder::showTerms);
    links->addWidget(m_terms);
    // With an empty address, one lacking a scheme or a file: address, m_link stays null, so users
    // of licenceLink() must check it.
    const QUrl url(licenceUrl);
    // Only a web address is handed to the browser.
    if (!licenceUrl.isEmpty() && url.isValid()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))) {
        m_link = linkButton(QStringLiteral("Licence"), this);
        m_link->setObjectName(QStringLiteral("licenceLink"));
        connect(m_link, &QToolButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
        links->addWidget(m_link);
    }
    links->addStretch(1);
    column->addLayout(links);
    row->addLayout(column, 1);
    repaintWithTheme(this);
}

void LicenceReminder::showTerms()
{
    // One popup at a time: the pointer stays set until the closed popup is really deleted.
    if (m_popover)
        return;
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("licenceTermsPopover"));
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(14, 14, 14, 14);
    QLabel* text = themedLabel(m_termsText, 11.5, ThemeColor::ink, QFont::Normal, popover);
    text->setWordWrap(true);
    // Wrapped text needs a known width before adjustSize can work out its height. With margins of
    // 14 on both sides the popup is 348 wide.
    text->setFixedWidth(320);
    layout->addWidget(text);
    popover->adjustSize();
    // A popup is a window of its own and is placed in screen coordinates, hence the mapping. It
    // opens 4 below the button: for a button 18 high, 22 below its top edge.
    popover->move(m_terms->mapToGlobal(QPoint(0, m_terms->height() + 4)));
    m_popover = popover;
    popover->show();
}

void LicenceReminder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read at every paint, so a repaint is enough to follow the theme. The alpha is set on a copy
    // and leaves the theme's colour alone.
    QColor tint = Theme::color(ThemeColor::warning);
    tint.setAlphaF(0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace sculptory::ui

#include "moc_LicencePopover.cpp"
