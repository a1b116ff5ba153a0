/*
 * Checks whether the text controls under a widget have room for their words at their present size.
 * clippedTexts gathers the root and its descendants, skips what is not showing, and picks a check
 * by control type. Labels and ordinary buttons are measured, while themed buttons and segmented
 * controls are asked what they draw, which is compared with the full text. A check gives an empty
 * optional when the text fits, and otherwise a line put together by entry.
 */
#include "support/ClippedText.h"

#include "ui/theme/SegmentedControl.h"
#include "ui/theme/ThemedButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyle>
#include <QLabel>
#include <QToolButton>

namespace sculptory::testing {

namespace {

QString nameOf(const QWidget& widget)
{
    return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className()) : widget.objectName();
}

QString entry(const QWidget& widget, const QString& text, const QString& why)
{
    return QStringLiteral("%1 \u201C%2\u201D %3").arg(nameOf(widget), text, why);
}

// A label's own room for text: its contents less the margin and indent it keeps.
QRect textRoom(const QLabel& label)
{
    const int margin = label.margin();
    return label.contentsRect().adjusted(margin, margin, -margin, -margin);
}

std::optional<QString> labelClip(const QLabel& label)
{
    // Rich text is passed over, also where AutoText would detect it, because plain font metrics
    // would measure its tags as words.
    const QString text = label.text();
    if (text.isEmpty() || label.textFormat() == Qt::RichText
        || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return std::nullopt;
    const QRect room = textRoom(label);
    // The height Qt computes for wrapped text already includes the label's margins, so it is held
    // against the whole label and not against room.
    if (label.wordWrap()) {
        const int needed = label.heightForWidth(label.width());
        if (needed > label.height() + 1)
            return entry(label, text, QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(label.height()));
        return std::nullopt;
    }
    const QFontMetrics metrics(label.font());
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    if (widest > room.width() + 1)
        return entry(label, text, QStringLiteral("needs %1 px, has %2").arg(widest).arg(room.width()));
    // Two line breaks make three lines: at 16 px each they need 48 px, which passes in a room of
    // 46 px and is reported at 45.
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    const int tall = metrics.height() * lines;
    if (tall > room.height() + 2)
        return entry(label, text, QStringLiteral("needs %1 px of height, has %2").arg(tall).arg(room.height()));
    return std::nullopt;
}

std::optional<QString> buttonClip(const QAbstractButton& button)
{
    // A themed button is settled here in either case, so its text never reaches the width
    // measurement below.
    if (const auto* themed = qobject_cast<const ui::ThemedButton*>(&button)) {
        if (!themed->text().isEmpty() && themed->shownText() != themed->text())
            return entry(button, button.text(), QStringLiteral("is drawn as \u201C%1\u201D").arg(themed->shownText()));
        return std::nullopt;
    }
    // A tool button shows only its icon when it has one in that style; without an icon it
    // shows its text.
    if (const auto* tool = qobject_cast<const QToolButton*>(&button);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
        return std::nullopt;
    QString text = button.text();
    text.remove(QLatin1Char('&'));
    if (text.isEmpty())
        return std::nullopt;
    // The class name is compared exactly, so a class derived from QPushButton with its own
    // meta-object gets no margin added. With 60 px of text and a margin of 4, a plain push button
    // needs 68 px.
    int needed = QFontMetrics(button.font()).horizontalAdvance(text);
    // A push button the style draws needs the style's margin on both sides of its words, or
    // they touch its frame.
    if (qstrcmp(button.metaObject()->className(), "QPushButton") == 0)
        needed += 2 * QApplication::style()->pixelMetric(QStyle::PM_ButtonMargin);
    if (needed > button.width())
        return entry(button, text, QStringLiteral("needs %1 px, the button has %2").arg(needed).arg(button.width()));
    return std::nullopt;
}

} // namespace

QStringList clippedTexts(const QWidget& root)
{
    QStringList found;
    // findChildren leaves out the widget it is called on, so the root is added by hand.
    QList<const QWidget*> widgets{&root};
    for (const QWidget* widget : root.findChildren<QWidget*>())
        widgets.append(widget);
    for (const QWidget* widget : widgets) {
        // A widget counts as visible only once its window is shown too, so a root that was never
        // shown yields an empty list.
        if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
            continue;
        std::optional<QString> clip;
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            clip = labelClip(*label);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            clip = buttonClip(*button);
        else if (const auto* segments = qobject_cast<const ui::SegmentedControl*>(widget)) {
            // Several segments can be clipped at once, so they go straight into found; clip holds
            // only one line.
            for (int i = 0; i < int(segments->items().size()); ++i) {
                const QString& title = segments->items()[std::size_t(i)].title;
                if (segments->shownTitle(i) != title)
                    found << entry(*widget, title, QStringLiteral("is drawn as \u201C%1\u201D").arg(segments->shownTitle(i)));
            }
        }
        if (clip)
            found << *clip;
    }
    return found;
}

} // namespace sculptory::testing
