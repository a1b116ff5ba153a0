/*
 * Builds a log view once and then brings it up to date from its stored lines and its open and copy
 * flags. setLines and setOpen act only on a real difference and then call refresh, which sets what
 * is visible and rebuilds the line labels. Pressing the toggle emits openChanged, whereas setOpen
 * called from outside emits nothing, so an owner may answer the signal with setOpen without
 * starting a loop.
 */
#include "ui/generate/CollapsedLog.h"

#include "ui/generate/GenerateWidgets.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QToolButton>

namespace sculptory::ui {

using generate::FilledBox;
using generate::LinkButton;
using generate::SymbolButton;

CollapsedLog::CollapsedLog(QStringList lines, bool isOpen, bool copyable, QWidget* parent)
    : QWidget(parent)
    , m_lines(std::move(lines))
    , m_open(isOpen)
    , m_copyable(copyable)
{
    setObjectName(QStringLiteral("collapsedLog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("logToggle"));
    toggle->setText(QStringLiteral("Log"));
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setIconSize({11, 11});
    QFont f = toggle->font();
    setTextSize(f, 11);
    f.setWeight(QFont::Medium);
    toggle->setFont(f);
    // The state changes first, so the signal carries the new value.
    connect(toggle, &QToolButton::clicked, this, [this] {
        setOpen(!m_open);
        emit openChanged(m_open);
    });
    m_toggle = toggle;
    header->addWidget(toggle);
    m_newest = new ThemedLabel(QString(), 10, ThemeColor::inkTertiary);
    m_newest->setObjectName(QStringLiteral("logNewest"));
    m_newest->setMonospaced(true);
    m_newest->setElideMiddle(true);
    // Ignored lets a long line take the width that is left over instead of widening the whole
    // view; the label elides what doesn't fit.
    m_newest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_newest, 1);
    auto* copyButton = new SymbolButton(QStringLiteral("doc.on.doc"), ThemeColor::inkTertiary, 12);
    copyButton->setObjectName(QStringLiteral("logCopy"));
    copyButton->setToolTip(QStringLiteral("Copy the log"));
    copyButton->setAccessibleName(QStringLiteral("Copy the log"));
    connect(copyButton, &QAbstractButton::clicked, this, &CollapsedLog::copy);
    m_copyButton = copyButton;
    header->addWidget(copyButton);
    column->addLayout(header);

    m_box = new FilledBox(ThemeColor::inset, 7);
    m_box->setObjectName(QStringLiteral("logBox"));
    m_boxLayout = new QVBoxLayout(m_box);
    m_boxLayout->setContentsMargins(8, 8, 8, 8);
    m_boxLayout->setSpacing(2);
    column->addWidget(m_box);
    auto* link = new LinkButton(QStringLiteral("Show Full Log"), 10.5);
    link->setObjectName(QStringLiteral("showFullLog"));
    connect(link, &QPushButton::clicked, this, &CollapsedLog::showFullLog);
    m_link = link;
    column->addWidget(link);
    // Must come last, because refresh uses the toggle, labels, box and link created above.
    refresh();
}

void CollapsedLog::setLines(const QStringList& lines)
{
    if (m_lines == lines)
        return;
    m_lines = lines;
    refresh();
}

void CollapsedLog::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    refresh();
}

QStringList CollapsedLog::shownLines() const
{
    // With 20 lines the start is 12, which leaves the last 8; with 3 lines the difference is
    // negative, so the start is 0 and all 3 are shown.
    return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - kShownLines));
}

QString CollapsedLog::headerLine() const
{
    return !m_open && !m_lines.isEmpty() ? m_lines.last() : QString();
}

bool CollapsedLog::copyButtonShown() const
{
    // An open log can be copied even when the owner didn't ask for the button; a closed one only
    // when it did.
    return m_copyable || m_open;
}

void CollapsedLog::copy() const
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_lines.join(u'\n'));
}

void CollapsedLog::refresh()
{
    // The cast holds because the constructor stores a QToolButton in m_toggle.
    static_cast<QToolButton*>(m_toggle)->setIcon(
        Icons::icon(m_open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), ThemeColor::inkSecondary));
    m_newest->setText(headerLine()); // stays in the row (empty) so that the copy button keeps to the right
    m_copyButton->setVisible(copyButtonShown());
    m_box->setVisible(m_open);
    m_link->setVisible(m_open);
    // A closed log builds no labels, so lines arriving meanwhile cost little. Any old labels stay
    // hidden in the box until opening it calls refresh again and replaces them.
    if (!m_open)
        return;
    // takeAt hands the layout item to the caller and leaves its widget alive, so both are deleted
    // here.
    while (QLayoutItem* item = m_boxLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& line : shownLines()) {
        auto* label = new ThemedLabel(line, 10, ThemeColor::inkSecondary);
        label->setMonospaced(true);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // At most two lines.
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
        m_boxLayout->addWidget(label);
    }
}

} // namespace sculptory::ui

#include "moc_CollapsedLog.cpp"
