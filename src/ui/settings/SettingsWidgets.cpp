/*
 * Provides the widgets the settings panes share, most of them tied to the search. A SearchQuery
 * holds the text and emits a signal when it changes; SearchText then rebuilds its marked-up text
 * and SearchableRow repaints, each asking SettingsSearch what matches. The query pointer may be
 * null, in which case nothing is marked or tinted. The rest are a search field, a pill, an
 * outline, a detail sheet and two layout helpers.
 */
#include "ui/settings/SettingsWidgets.h"

#include "ui/settings/SettingsSearch.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SheetColumn.h"
#include "ui/theme/ThemedLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace sculptory::ui::settings {

void SearchQuery::setText(const QString& text)
{
    // Setting the same text again stays silent, which spares every listener a redraw and ends
    // update loops between a field and the query.
    if (text == m_text)
        return;
    m_text = text;
    emit changed(m_text);
}

// The base label starts empty because its text is markup made by render(). m_plain keeps the
// original, on which the search works.
SearchText::SearchText(const QString& text, SearchQuery* query, ThemeColor color, qreal size, QFont::Weight weight,
                       QWidget* parent)
    : ThemedLabel(QString(), pixelFont(size, weight), color, parent)
    , m_plain(text)
    , m_query(query)
{
    setTextFormat(Qt::RichText);
    if (m_query)
        connect(m_query, &SearchQuery::changed, this, &SearchText::render);
    render();
}

void SearchText::setPlainText(const QString& text)
{
    m_plain = text;
    render();
}

QList<std::pair<qsizetype, qsizetype>> SearchText::markedRanges() const
{
    return m_query ? SettingsSearch::matchRanges(m_query->text(), m_plain) : QList<std::pair<qsizetype, qsizetype>>();
}

// The mark colour is written into the markup, so a repaint alone would keep the old theme's
// colour.
void SearchText::appearanceChanged()
{
    ThemedLabel::appearanceChanged();
    render();
}

// Walks the ranges from left to right, with `at` just behind the last one copied. For "Banana" and
// the query "an" it emits "B", two marked "an" and the closing "a".
void SearchText::render()
{
    const QString mark = SettingsSearch::markColour().resolve(Theme::instance().isDark()).name();
    QString html;
    qsizetype at = 0;
    for (const auto& [start, length] : markedRanges()) {
        // Each piece is cut from the plain text first and escaped afterwards: the ranges count
        // plain characters, and escaping "&" to "&amp;" beforehand would shift them.
        html += m_plain.mid(at, start - at).toHtmlEscaped();
        html += QStringLiteral("<span style=\"background-color:%1\">").arg(mark)
                + m_plain.mid(start, length).toHtmlEscaped() + QStringLiteral("</span>");
        at = start + length;
    }
    html += m_plain.mid(at).toHtmlEscaped();
    // Rich text treats a line feed as a space, so line breaks need a tag. This comes after the
    // escaping, which would otherwise turn the tag into visible text.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    setText(html);
}

SearchLabel::SearchLabel(const QString& title, const QString& detail, SearchQuery* query, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(new SearchText(title, query, ThemeColor::ink, 13, QFont::Normal, this));
    if (!detail.isEmpty()) {
        auto* line = new SearchText(detail, query, ThemeColor::inkSecondary, 11, QFont::Normal, this);
        line->setWordWrap(true);
        layout->addWidget(line);
    }
}

SearchableRow::SearchableRow(QStringList texts, SearchQuery* query, QWidget* parent)
    : QWidget(parent)
    , m_texts(std::move(texts))
    , m_query(query)
{
    // qOverload<> picks the update() without arguments; the signal's text is dropped, as
    // paintEvent reads the query itself.
    if (m_query)
        connect(m_query, &SearchQuery::changed, this, qOverload<>(&QWidget::update));
    repaintWithTheme(this);
}

void SearchableRow::setTexts(QStringList texts)
{
    m_texts = std::move(texts);
    update();
}

bool SearchableRow::isTinted() const
{
    return m_query && SettingsSearch::anyContains(m_texts, m_query->text());
}

void SearchableRow::setBaseColor(const QColor& color)
{
    m_base = color;
    update();
}

void SearchableRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The search tint takes precedence over the base colour. With neither, nothing is filled and
    // the parent shows through.
    if (isTinted())
        painter.fillRect(rect(), SettingsSearch::rowTint().resolve(Theme::instance().isDark()));
    else if (m_base.isValid())
        painter.fillRect(rect(), m_base);
}

InsetSearchField::InsetSearchField(const QString& prompt, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    auto* clear = new QToolButton(this);
    m_clear = clear;
    clear->setObjectName(QStringLiteral("clearSearch"));
    clear->setAccessibleName(QStringLiteral("Clear search"));
    clear->setToolTip(QStringLiteral("Clear search"));
    clear->setAutoRaise(true);
    // Without focus of its own, the button leaves the cursor in the field when clicked.
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), ThemeColor::inkTertiary));
    clear->setIconSize({14, 14});
    clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    clear->hide();

    auto* glass = new ThemedLabel(Icons::materialName(QStringLiteral("magnifyingglass")), pixelFont(14),
                                  ThemeColor::inkTertiary, this);
    QFont iconFont(Icons::fontFamily());
    iconFont.setPixelSize(14);
    glass->setFont(iconFont);

    m_edit->setPlaceholderText(prompt);
    m_edit->setFrame(false);
    m_edit->setFont(pixelFont(12.5));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_edit->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(6);
    layout->addWidget(glass);
    layout->addWidget(m_edit, 1);
    layout->addWidget(clear);

    // Typing, setText and the clear button all come through here, so the button's visibility and
    // the outgoing signal always follow the same text.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &InsetSearchField::submitted);
    connect(clear, &QToolButton::clicked, this, [this] { m_edit->clear(); });
    repaintWithTheme(this);
}

QString InsetSearchField::text() const
{
    return m_edit->text();
}

void InsetSearchField::setText(const QString& text)
{
    // QLineEdit::setText moves the cursor to the end and drops the undo history even for equal
    // text, so writing the same value back would disturb someone typing.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

// One Escape can arrive twice: first as ShortcutOverride, where accepting it makes Qt deliver a
// key press instead of firing a shortcut, then as that KeyPress, where the clearing happens.
// Returning true keeps it from the line edit. Escape with a modifier passes through.
bool InsetSearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // The field's own Escape: empty it and stop editing; the window's Escape waits.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                m_edit->clear();
                m_edit->clearFocus();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InsetSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(path, Theme::color(ThemeColor::inset));
}

DetailPill::DetailPill(const QString& text, ThemeColor color, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setFont(pixelFont(11, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintWithTheme(this);
}

QSize DetailPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Leaves 7 pixels left and right and 2 above and below: text 60 wide and 13 high gives 74 by
    // 17. The fixed size policy makes this the actual size in a layout.
    return {metrics.horizontalAdvance(m_text) + 14, metrics.height() + 4};
}

void DetailPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, themeColor(m_color, 0.12));
    painter.setPen(Theme::color(m_color));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

// Empties a layout including its nested layouts, but leaves the layout itself in place. Widgets
// are hidden at once and deleted from the event loop, so one whose signal led here still exists
// when its handler returns.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // A nested layout is its own item, so it has to be emptied before the delete below
        // destroys it.
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// Shows widgets that were never shown or hidden by a call, and those waiting for a parent to
// appear. One hidden on purpose carries the explicit show/hide attribute and stays hidden. It
// descends into nested layouts, not into the layouts of the widgets.
void showAll(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget(); widget && !widget->isVisible() && !widget->isHidden())
            widget->show();
        else if (widget && widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            widget->show();
        if (QLayout* inner = item->layout())
            showAll(inner);
    }
}

OutlineFrame::OutlineFrame(QWidget* parent)
    : QWidget(parent)
{
    repaintWithTheme(this);
}

void OutlineFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
    // A one-pixel pen is centred on its path, so half a pixel of inset puts the line fully inside:
    // at width 100 it runs from 0.5 to 99.5 and fills the first and last pixel columns.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// Takes over `content`, which must not be null and is deleted with the sheet. Window modality
// blocks the parent window while the sheet is open, not the whole application.
SettingsDetailSheet::SettingsDetailSheet(const QString& title, QWidget* content, QWidget* parent, QSize size)
    : QDialog(parent)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedSize(size);
    QVBoxLayout* column = sheetColumn(this, title, {14, 14, 14, 14});
    content->setParent(this);
    column->addWidget(content, 1);
}

} // namespace sculptory::ui::settings

#include "moc_SettingsWidgets.cpp"
