/*
 * Breaks text into lines itself and hands QLabel the result joined with newlines, so the label
 * needs no word wrap of its own. clampedLines does the breaking both for refit, which sets the
 * visible text, and for heightForWidth, which counts lines from the kept full text. A new text, a
 * resize or a font change leads to refit.
 */
#include "ui/theme/ClampedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace sculptory::ui {

ClampedLabel::ClampedLabel(int maxLines, QWidget* parent) : QLabel(parent), m_maxLines(std::max(maxLines, 1))
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ignored keeps a long text from asking for width; the height then follows from the width
    // given.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setFullText(const QString& text)
{
    m_full = text;
    setToolTip(text);
    refit();
    updateGeometry();
}

QStringList ClampedLabel::clampedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QString flowing = text.trimmed();
    // QTextLayout breaks at a line separator, not at a newline character.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    if (flowing.isEmpty() || width <= 0)
        return {};
    QTextLayout layout(flowing, font);
    layout.beginLayout();
    QStringList lines;
    int lastStart = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line's extent is known only once its width is set.
        line.setLineWidth(width);
        // With maxLines 2, a third line that can be created proves there is more text; it is not
        // kept.
        if (lines.size() == maxLines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        lines << flowing.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (more && !lines.isEmpty()) {
        // The last line shown carries on with the rest of the text, cut where it stops fitting.
        QString rest = flowing.mid(lastStart);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QString cut = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
        // elidedText adds no ellipsis when the rest, its breaks now spaces, fits the width, so one
        // is appended.
        lines.back() = cut.endsWith(QChar(0x2026)) ? cut : cut + QChar(0x2026);
    }
    return lines;
}

int ClampedLabel::heightForWidth(int width) const
{
    const int margins = contentsMargins().top() + contentsMargins().bottom();
    const int inner = width - contentsMargins().left() - contentsMargins().right();
    // An empty text still takes one line's height.
    const qsizetype lines = std::max<qsizetype>(clampedLines(m_full, font(), inner, m_maxLines).size(), 1);
    return int(lines) * fontMetrics().lineSpacing() + margins;
}

QSize ClampedLabel::sizeHint() const
{
    const int width = std::max(this->width(), 10);
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    return {10, fontMetrics().lineSpacing()};
}

void ClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ClampedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font moves the breaks and changes the line height, so the parent layout must ask
        // again.
        refit();
        updateGeometry();
    }
}

void ClampedLabel::refit()
{
    // Until the layout gives it a width, the label holds its whole text.
    const int width = contentsRect().width();
    setText(width <= 0 ? m_full : clampedLines(m_full, font(), width, m_maxLines).join(QLatin1Char('\n')));
}

} // namespace sculptory::ui

#include "moc_ClampedLabel.cpp"
