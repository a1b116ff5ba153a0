/*
 * Decides which panes a search finds, which pane to show and which characters to mark. Pane
 * matching runs a plain case-insensitive test over the keyword index and the titles, while marking
 * compares folded text and so ignores accents too. Both trim the query first, and an empty one
 * matches nothing. Apart from the index, which is built on first use, nothing is kept between
 * calls.
 */
#include "ui/settings/SettingsSearch.h"

#include "core/ShortcutCommand.h"

namespace sculptory::ui::settings::SettingsSearch {

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// A copy folded for comparison, one character for each character of `text` (so positions
// carry over): the base letter of a decomposable character, in case-folded form.
QString fold(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Only the first character of the decomposition is kept, so "É" becomes "e" and the length
        // stays the same. Appending the whole decomposition would shift the positions matchRanges
        // reports.
        const QString decomposed = c.decomposition();
        out.append((decomposed.isEmpty() ? c : decomposed.front()).toCaseFolded());
    }
    return out;
}

} // namespace

QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The begin < end test stops at the end of a text made only of spaces, which then gives an
    // empty result. For " cpu" plus a tab, begin stops at 1 and end at 4, leaving "cpu".
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

const QMap<Pane, QStringList>& index()
{
    // A function-local static is initialised once, safely from any thread.
    static const QMap<Pane, QStringList> keywords = [] {
        QStringList shortcuts{QStringLiteral("Shortcuts"), QStringLiteral("Keyboard"), QStringLiteral("Keys"),
                              QStringLiteral("Restore Defaults")};
        for (core::ShortcutCommand command : core::kAllShortcutCommands)
            shortcuts << core::title(command);
        for (const core::FixedShortcut& fixed : core::FixedShortcut::all())
            shortcuts << fixed.title;
        return QMap<Pane, QStringList>{
            {Pane::general,
             {"Appearance", "System", "Light", "Dark", "Notification", "Sound", "Watermark", "Source photo",
              "New projects", "Default engine", "Quality"}},
            {Pane::generation,
             {"Default engine", "Auto engine", "Quality", "Preset", "Remove background automatically", "Cutout", "Seed",
              "Several photos", "Dropped", "Live shape preview", "Log expanded"}},
            {Pane::models,
             {"Engines", "Models", "Download", "Install", "Get engine", "Remove engine", "Stop download",
              "Update engine", "Memory needed", "Auto default", "Photo Scan", "Suggest engine", "Wishlist"}},
            {Pane::storage,
             {"Workspace", "Drive", "Disk", "Cache", "Temporary files", "Library location", "Free space",
              "Save exports", "Export folder", "Downloads", "Engine location", "Move engines", "External drive",
              "Keep in-between files", "Step previews", "Clear", "Projects", "Disk usage"}},
            {Pane::performance,
             {"Memory mode", "Memory", "Leave room", "Automatic", "Use all", "Power saver", "Battery",
              "Keep the computer awake", "Sleep", "Pause the queue on battery", "Jobs at once", "Queue"}},
            {Pane::shortcuts, shortcuts},
            {Pane::licence,
             {"Licence", "License", "Territory", "Engine licences", "Commercial use", "Restricted", "Terms",
              "Remind me on export", "Attribution"}},
            {Pane::backend,
             {"Engine runtime", "Restart", "Repair engine files", "Detailed logging", "Stage timings",
              "Diagnostics report", "Reset all settings", "Backend", "CUDA", "Diagnostics", "Crash reports", "Version",
              "Updates", "Check for updates", "Developer mode", "Debug", "Mock"}},
        };
    }();
    return keywords;
}

// The query "licen" counts 4 for the licence pane: "Licence", "License" and "Engine licences",
// plus the title "Licences".
QMap<Pane, int> matches(const QString& query)
{
    const QString q = trimmed(query);
    QMap<Pane, int> counts;
    if (q.isEmpty())
        return counts;
    for (auto it = index().cbegin(); it != index().cend(); ++it) {
        int count = 0;
        for (const QString& keyword : it.value())
            count += keyword.contains(q, Qt::CaseInsensitive) ? 1 : 0;
        count += paneTitle(it.key()).contains(q, Qt::CaseInsensitive) ? 1 : 0;
        if (count > 0)
            counts.insert(it.key(), count);
    }
    return counts;
}

bool searching(const QString& query)
{
    return !trimmed(query).isEmpty();
}

std::optional<Pane> firstMatch(const QString& query)
{
    if (!searching(query))
        return std::nullopt;
    const QMap<Pane, int> found = matches(query);
    // Walks kAllPanes rather than the map, because a QMap is ordered by enum value and not by
    // sidebar position.
    for (Pane pane : kAllPanes) {
        if (found.contains(pane))
            return pane;
    }
    return std::nullopt;
}

// With Storage shown, "watermark" moves to General, whose keywords contain it. An empty query has
// no matches and no first match, so value_or keeps the current pane.
Pane selectionAfterQueryChange(Pane current, const QString& query)
{
    if (matches(query).contains(current))
        return current;
    return firstMatch(query).value_or(current);
}

QList<std::pair<qsizetype, qsizetype>> matchRanges(const QString& query, const QString& text)
{
    const QString q = fold(trimmed(query));
    QList<std::pair<qsizetype, qsizetype>> ranges;
    // An empty needle is found at every position without moving forward, so the loop below would
    // never end.
    if (q.isEmpty())
        return ranges;
    const QString folded = fold(text);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = folded.indexOf(q, from);
        if (at < 0)
            break;
        ranges.append({at, q.size()});
        // Continues behind the match, which rules out overlaps: "an" in "Banana" gives (1, 2) and
        // (3, 2), and "aa" in "aaa" gives only (0, 2).
        from = at + q.size();
    }
    return ranges;
}

bool anyContains(const QStringList& texts, const QString& query)
{
    if (trimmed(query).isEmpty())
        return false;
    for (const QString& text : texts) {
        if (!matchRanges(query, text).isEmpty())
            return true;
    }
    return false;
}

// A pair of colours; the caller resolves it against the theme's dark flag when drawing.
TwoToneColor markColour()
{
    return TwoToneColor{0xF5DC74, 0x7A6420};
}

TwoToneColor rowTint()
{
    return TwoToneColor{0xF7EDC0, 0x3A3420};
}

} // namespace sculptory::ui::settings::SettingsSearch
