/*
 * Shows a source object's log lines in a read-only text box, or a placeholder while there are
 * none. The source is reached only through its "logLines" property: the property's change signal
 * calls showLines, which compares the new lines with the text already in the box and appends or
 * replaces. Copying reads the property again instead of the box. The source is held by reference,
 * so it must outlive the view.
 */
#include "ui/utility/windows/LogConsoleView.h"

#include "ui/theme/FilledPanel.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sculptory::ui::windows {

// Builds the header and the two pages, then connects the source and shows what it already holds,
// so a view opened in the middle of a run is not blank.
LogConsoleView::LogConsoleView(QObject& source, std::function<void()> hide, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_hide(std::move(hide))
    , m_stack(new QStackedWidget(this))
    , m_list(new QPlainTextEdit(this))
    , m_placeholder(new ThemedLabel(QStringLiteral("No log output yet. Logs stream here while a generation runs."),
                                    pixelFont(10.5), ThemeColor::inkTertiary, this))
{
    setObjectName(QStringLiteral("logConsoleView"));
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new HairlineRule(this));

    auto* header = new FilledPanel(ThemeColor::panelRaised, this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    auto* icon = new QLabel(header);
    icon->setPixmap(Icons::icon(QStringLiteral("terminal"), ThemeColor::inkTertiary).pixmap(12, 12));
    row->addWidget(icon);
    row->addWidget(
        new ThemedLabel(QStringLiteral("Logs"), pixelFont(11, QFont::DemiBold), ThemeColor::inkSecondary, header));
    row->addStretch(1);
    auto* copy = new HoverIconButton(QStringLiteral("doc.on.doc"), ThemeColor::inkTertiary, 12, 1.12, header);
    copy->setObjectName(QStringLiteral("copyLogs"));
    copy->setToolTip(QStringLiteral("Copy all log lines"));
    copy->setAccessibleName(QStringLiteral("Copy logs"));
    connect(copy, &QAbstractButton::clicked, this, &LogConsoleView::copyAll);
    row->addWidget(copy);
    auto* close = new HoverIconButton(QStringLiteral("xmark"), ThemeColor::inkTertiary, 11, 1.12, header);
    close->setObjectName(QStringLiteral("hideConsole"));
    close->setToolTip(QStringLiteral("Hide the console"));
    close->setAccessibleName(QStringLiteral("Hide log console"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        // An empty std::function throws when called, so a view made without a hide action ignores
        // the click.
        if (m_hide)
            m_hide();
    });
    row->addWidget(close);
    column->addWidget(header);

    // Lines are plain text, selectable and copyable; the coordinator already keeps only the
    // last 500, so the list adds no limit of its own.
    m_list->setObjectName(QStringLiteral("logLines"));
    m_list->setReadOnly(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_list->setFont(pixelFont(10, QFont::Normal, true));
    m_list->document()->setDocumentMargin(8);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_placeholder->setContentsMargins(12, 8, 12, 8);
    auto* placeholderPanel = new FilledPanel(ThemeColor::inset, this);
    auto* placeholderLayout = new QVBoxLayout(placeholderPanel);
    placeholderLayout->setContentsMargins(0, 0, 0, 0);
    placeholderLayout->addWidget(m_placeholder);
    placeholderLayout->addStretch(1);
    // The order of these two calls sets the page numbers that showLines and showsPlaceholder use:
    // 0 is the list, 1 the placeholder.
    m_stack->addWidget(m_list);
    m_stack->addWidget(placeholderPanel);
    column->addWidget(m_stack, 1);

    // A palette keeps the colours it was given, so they are set once now and again at each theme
    // change.
    const auto applyColours = [this] {
        QPalette palette = m_list->palette();
        palette.setColor(QPalette::Base, Theme::color(ThemeColor::inset));
        palette.setColor(QPalette::Text, Theme::color(ThemeColor::inkSecondary));
        m_list->setPalette(palette);
    };
    applyColours();
    connect(&Theme::instance(), &Theme::changed, this, applyColours);
    // Signal and slot are looked up by name at run time, so the compiler does not check them.
    // showLines must stay a slot without parameters, and renaming it means changing the string
    // below as well.
    const QMetaProperty property = source.metaObject()->property(source.metaObject()->indexOfProperty("logLines"));
    Q_ASSERT(property.isValid() && property.hasNotifySignal());
    connect(&source, property.notifySignal(), this,
            metaObject()->method(metaObject()->indexOfSlot("showLines()")));
    showLines();
}

QStringList LogConsoleView::lines() const
{
    return m_source.property("logLines").toStringList();
}

bool LogConsoleView::showsPlaceholder() const
{
    return m_stack->currentIndex() == 1;
}

// Brings the box in line with the source, touching the text only when it differs.
void LogConsoleView::showLines()
{
    const QStringList lines = this->lines();
    m_stack->setCurrentIndex(lines.isEmpty() ? 1 : 0);
    const QString text = lines.join(QLatin1Char('\n'));
    // Appending is cheap and keeps a selection; anything else (a trimmed head, a new run)
    // shows the lines afresh.
    const QString shown = m_list->toPlainText();
    if (text == shown)
        return;
    // Read before the text changes, since setPlainText sends the view back to the top.
    const int position = m_list->verticalScrollBar()->value();
    // With "a\nb" shown and "a\nb\nc" arriving, the character at index 3 is a line break, so only
    // "c" is appended; appendPlainText starts the new line itself. "a\nbc" fails the test, as its
    // last line grew, and is set afresh. The index is in range because text starts with shown and
    // is not equal to it.
    if (!shown.isEmpty() && text.startsWith(shown) && text.at(shown.size()) == QLatin1Char('\n')) {
        m_list->appendPlainText(text.mid(shown.size() + 1));
    } else {
        m_list->setPlainText(text);
        m_list->verticalScrollBar()->setValue(position); // where the reader was
    }
    // The number of lines decides, not their text. When the source drops one line at the head and
    // adds one at the end, the count is unchanged and the position restored above stands. The
    // count starts at -1, so the first fill scrolls to the end.
    if (lines.size() != m_shownCount)
        scrollToLast();
    m_shownCount = lines.size();
}

void LogConsoleView::scrollToLast()
{
    m_list->verticalScrollBar()->setValue(m_list->verticalScrollBar()->maximum());
}

void LogConsoleView::copyAll()
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(lines().join(QLatin1Char('\n')));
}

} // namespace sculptory::ui::windows

#include "moc_LogConsoleView.cpp"
