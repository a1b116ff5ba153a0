/*
 * Builds the centred panels shown in place of cards, and keeps text colours in step with the
 * theme. The general panel is made once with blank texts and refilled by show(), whose buttons
 * pass their action to the one callback given at construction. The welcome panel is fixed and
 * calls its two callbacks directly. setTextColor() serves other widgets too: it attaches a small
 * helper object to the widget, which sets the palette again at each theme change.
 */
#include "ui/library/EmptyStates.h"

#include "ui/library/CardPainting.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QVBoxLayout>

namespace sculptory::ui::library {

namespace {

// Keeps a widget's text colour in the theme's role across changes of appearance.
class ColorKeeper : public QObject {
public:
    // Being a child of the widget, the keeper is destroyed with it, and its connection to the
    // theme ends then too. The widget must not be null.
    ColorKeeper(QWidget* widget, ThemeColor color) : QObject(widget), m_widget(widget), m_color(color)
    {
        setObjectName(QStringLiteral("libraryColorKeeper"));
        apply();
        connect(&Theme::instance(), &Theme::changed, this, [this] { apply(); });
    }
    void setColor(ThemeColor color) { m_color = color; apply(); }

private:
    void apply()
    {
        // Starts from the widget's present palette, so its other roles are kept. Each setColor()
        // covers all colour groups, so a disabled widget gets the same text colour.
        QPalette palette = m_widget->palette();
        palette.setColor(QPalette::WindowText, Theme::color(m_color));
        palette.setColor(QPalette::Text, Theme::color(m_color));
        palette.setColor(QPalette::ButtonText, Theme::color(m_color));
        m_widget->setPalette(palette);
    }
    QWidget* m_widget;
    ThemeColor m_color;
};

} // namespace

// May be called repeatedly on one widget: a second call changes the keeper already there, where a
// second keeper would compete with the first at each theme change.
void setTextColor(QWidget* widget, ThemeColor color)
{
    // ColorKeeper has no Q_OBJECT, so findChild() could not tell it from other objects by type. It
    // is found by its name, and the dynamic_cast confirms the class.
    auto* found = widget->findChild<QObject*>(QStringLiteral("libraryColorKeeper"), Qt::FindDirectChildrenOnly);
    if (auto* keeper = dynamic_cast<ColorKeeper*>(found))
        keeper->setColor(color);
    else
        new ColorKeeper(widget, color);
}

// The callback must not be empty, since a click on a button calls it unchecked.
LibraryEmptyState::LibraryEmptyState(Run run, QWidget* parent)
    : QWidget(parent)
    , m_run(std::move(run))
{
    setObjectName(QStringLiteral("libraryEmptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 60, 0, 0);
    column->setSpacing(10);
    m_symbol = new SymbolIcon(QStringLiteral("cube.transparent"), ThemeColor::inkTertiary, 32, 0, this);
    m_title = new ThemedLabel(QString(), 11, ThemeColor::ink, QFont::DemiBold, this);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_message = new ThemedLabel(QString(), 9.5, ThemeColor::inkSecondary, QFont::Normal, this);
    m_message->setObjectName(QStringLiteral("emptyMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFixedWidth(380); // wrapped text needs a width to measure its height
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(10);
    m_buttons->setContentsMargins(0, 4, 0, 0);
    column->addLayout(m_buttons);
    column->addStretch(1);
}

// Fills the panel but does not make it visible; it also hides QWidget::show() for callers that
// hold this type. The message text has to be set before its height is measured at the fixed width.
void LibraryEmptyState::show(const EmptyStateContent& content)
{
    m_content = content;
    m_symbol->setSymbol(content.symbol);
    m_title->setText(content.title);
    m_message->setText(content.message);
    // A layout that centres a wrapped label asks it for one line; it needs its real height.
    m_message->setMinimumHeight(m_message->heightForWidth(m_message->width()));
    // takeAt() hands over the layout item, which is deleted here; the stretches have no widget.
    // Buttons go through deleteLater() because a click can lead back into show() by way of m_run,
    // while that button is still emitting its signal.
    while (QLayoutItem* item = m_buttons->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_buttons->addStretch(1);
    auto add = [this](const EmptyStateContent::Button& button, ThemedButton::Kind kind, qreal size) {
        auto* widget = new ThemedButton(kind, button.title, size, this);
        // Copied, because the click comes long after the reference to the content's button has
        // ended.
        const auto action = button.action;
        connect(widget, &QPushButton::clicked, this, [this, action] { m_run(action); });
        m_buttons->addWidget(widget);
    };
    // Added first, so in a left-to-right layout the primary button stands to its right. Either may
    // be absent; with neither, only the two stretches are left in the row.
    if (content.secondary)
        add(*content.secondary, ThemedButton::Kind::quiet, 12);
    if (content.primary)
        add(*content.primary, ThemedButton::Kind::accent, 13);
    m_buttons->addStretch(1);
}

// Both callbacks are connected as they are and have to be callable. The stretches at the top and
// bottom of the column keep the contents in the middle of whatever height there is.
FirstRunLibraryView::FirstRunLibraryView(std::function<void()> openModelFile, std::function<void()> newProject, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("firstRunLibrary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(14);
    column->addStretch(1);
    auto* symbol = new SymbolIcon(QStringLiteral("cube.transparent"), ThemeColor::accent, 48, 0, this);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(
        new ThemedLabel(QStringLiteral("Turn a photo into a 3D model"), 15, ThemeColor::ink, QFont::DemiBold, this), 0,
        Qt::AlignHCenter);
    auto* text = new ThemedLabel(
        QStringLiteral("Everything runs on this computer. Nothing is uploaded, and there's no account and no credits."),
        10, ThemeColor::inkSecondary, QFont::Normal, this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFixedWidth(420);
    // Measured for the same 420 as the fixed width above; change both together, or the wrapped
    // lines get the wrong height. The hint below follows the same rule.
    text->setMinimumHeight(text->heightForWidth(420));
    column->addWidget(text, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->addStretch(1);
    auto* open = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Open 3D File\u2026"), 12, this);
    open->setObjectName(QStringLiteral("openModelFile"));
    open->setIcon(Icons::icon(QStringLiteral("doc"), ThemeColor::ink));
    connect(open, &QPushButton::clicked, this, std::move(openModelFile));
    auto* choose = new ThemedButton(ThemedButton::Kind::accent, QStringLiteral("Choose Photos or Video\u2026"), 13, this);
    choose->setObjectName(QStringLiteral("choosePhotos"));
    choose->setIcon(Icons::icon(QStringLiteral("photo.badge.plus"), ThemeColor::panel));
    connect(choose, &QPushButton::clicked, this, std::move(newProject));
    row->addWidget(open);
    row->addWidget(choose);
    row->addStretch(1);
    column->addLayout(row);
    auto* hint = new ThemedLabel(
        QStringLiteral("Or drop files anywhere in this window. GLB, USDZ, OBJ, STL, PLY and 3MF open directly."), 9,
        ThemeColor::inkTertiary, QFont::Normal, this);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFixedWidth(420);
    hint->setMinimumHeight(hint->heightForWidth(420));
    column->addSpacing(4);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

} // namespace sculptory::ui::library

#include "moc_EmptyStates.cpp"
