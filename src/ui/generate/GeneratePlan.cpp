/*
 * Builds the wording shown around a generation run and decides which engines a search finds.
 * Option values are compared with their effective defaults to give short phrases, which a second
 * function joins into one sentence, while times and memory sizes become labels. The functions work
 * on their arguments alone, so no call has to come before another. An empty optional tells the
 * caller that a group is unknown or that there is no summary or reason to show.
 */
#include "ui/generate/GeneratePlan.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace sculptory::ui::GeneratePlan {

namespace {

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString quoted(const QString& text)
{
    return QStringLiteral("matched \u201C") + text + QStringLiteral("\u201D");
}

} // namespace

std::optional<EngineGroup> engineGroupFromRaw(int raw)
{
    // The bounds are the raw values of the first and last group, so adding a group means raising
    // the upper one too.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return EngineGroup(raw);
}

QString groupTitle(EngineGroup group)
{
    switch (group) {
    case EngineGroup::installed: return QStringLiteral("Installed");
    case EngineGroup::getMore: return QStringLiteral("Get more");
    case EngineGroup::cantUse: return QStringLiteral("Can't use now");
    }
    return {};
}

bool isToggle(const storage::ModelOption& option)
{
    QSet<QString> values;
    for (const auto& choice : option.choices)
        values.insert(choice.value);
    // Comparing sets ignores order and repeats: off before on still counts, while a third value
    // such as auto makes the option no toggle.
    return values == QSet<QString>{QStringLiteral("on"), QStringLiteral("off")};
}

QStringList customChanges(const QList<storage::ModelOption>& options, const QMap<QString, QString>& selected,
                          int memoryGB, core::OutputMode outputMode, bool fixedSeed)
{
    QStringList phrases;
    for (const storage::ModelOption& option : options) {
        const QString fallback = option.effectiveDefault(memoryGB);
        // An option without an entry in the map takes its default and so is not reported as a
        // change.
        const QString current = selected.value(option.id, fallback);
        if (current == fallback)
            continue;
        const QString label = option.labelForValue(current).toLower();
        // A toggle's choice label stands alone; other options add their own name, so High quality
        // for Texture gives "high quality texture".
        phrases.append(isToggle(option) ? label : label + u' ' + option.label.toLower());
    }
    if (outputMode == core::OutputMode::game)
        phrases.append(QStringLiteral("Low poly").toLower() + QStringLiteral(" mesh"));
    else if (outputMode == core::OutputMode::arWeb)
        phrases.append(QStringLiteral("Optimized").toLower() + QStringLiteral(" mesh"));
    if (fixedSeed)
        phrases.append(QStringLiteral("a fixed seed"));
    return phrases;
}

std::optional<QString> customSummary(const std::optional<QString>& base, const QStringList& changes,
                                     const QLocale& locale)
{
    if (changes.isEmpty())
        return std::nullopt;
    const QString joined = locale.createSeparatedList(changes);
    if (base)
        return QStringLiteral("Custom: ") + *base + QStringLiteral(" with ") + joined + u'.';
    // Without a base the first phrase opens the sentence, so just its first letter is raised:
    // "Custom: High quality texture."
    return QStringLiteral("Custom: ") + joined.left(1).toUpper() + joined.mid(1) + u'.';
}

QString estimate(std::optional<double> seconds, int memoryGB)
{
    QStringList parts;
    if (seconds) {
        // The limit is tested before rounding, so 89.7 shows as 90 s and 90 as 2 min. Anything
        // under a second shows as 1 s.
        if (*seconds < 90)
            parts.append(QStringLiteral("\u2248 %1 s").arg(std::max<long long>(1, std::llround(*seconds))));
        else
            parts.append(QStringLiteral("\u2248 %1 min").arg(std::llround(*seconds / 60)));
    }
    parts.append(QStringLiteral("about %1 GB memory").arg(memoryGB));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString pickerTime(double seconds)
{
    // Truncates where estimate() rounds: 89.7 gives 89 s here. A negative time shows as 0 s.
    if (seconds < 90)
        return QStringLiteral("%1 s").arg(static_cast<long long>(std::trunc(std::max(0.0, seconds))));
    return QStringLiteral("%1 min").arg(std::llround(seconds / 60));
}

Match match(const QString& query, const QString& name, const QString& tagline)
{
    const QString trimmed = trimmedSpacesAndTabs(query);
    if (trimmed.isEmpty())
        return {true, std::nullopt};
    // The name is tried before the tagline, so a reason appears only when the name did not match.
    if (name.contains(trimmed, Qt::CaseInsensitive))
        return {true, std::nullopt};
    if (tagline.contains(trimmed, Qt::CaseInsensitive))
        return {true, quoted(trimmed)};
    // As a last resort the first five letters are enough, which forgives a different ending:
    // "textures" finds "textured" through "textu". Under four letters this would match too much,
    // so it is not tried. The reason still quotes the whole trimmed query.
    const QString prefix = trimmed.toLower().left(5);
    if (prefix.size() < 4)
        return {false, std::nullopt};
    if (tagline.toLower().contains(prefix))
        return {true, quoted(trimmed)};
    return {false, std::nullopt};
}

} // namespace sculptory::ui::GeneratePlan
