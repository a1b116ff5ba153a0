/*
 * Turns file names into job names and counts into the questions or advice shown to the person.
 * humanizedName keeps the pieces that pass looksLikeWord and falls back to the kind and date when
 * too little is left. The other functions compare a count or duration with fixed limits and return
 * a finished text, or nothing when there is no reason to speak.
 */
#include "generation/JobNaming.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace sculptory::generation::JobNaming {

namespace {

// Camera numbers, hashes and codes without vowels are not words a person would read.
bool looksLikeWord(const QString& piece)
{
    // The piece must not be empty, as its length is a divisor; humanizedName ensures this by
    // skipping empty parts.
    const auto characters = double(piece.size());
    double letters = 0;
    double vowels = 0;
    static const QString kVowels = QStringLiteral("aeiouy");
    for (const QChar c : piece) {
        if (!c.isLetter())
            continue;
        ++letters;
        if (kVowels.contains(c.toLower()))
            ++vowels;
    }
    // "chair" passes with 2 vowels in 5 letters, "room2" just passes with 4 letters in 5
    // characters, and "DSC" fails for lack of a vowel. Testing for two letters first keeps the
    // last division away from zero.
    return characters < 25 && letters / characters >= 0.8 && letters >= 2 && vowels / letters >= 0.2;
}

QString plural(int count) { return count == 1 ? QString() : QStringLiteral("s"); }

} // namespace

QString humanizedName(const QString& name, const QString& kind, const QDateTime& now)
{
    // "Scan Dec 16, 21.40": one word, the month, the day with a comma, the time.
    static const QRegularExpression kDated(QStringLiteral("^\\S+ \\S+ \\d{1,2}, \\d{2}\\.\\d{2}$"));
    // Must come before the split, which would drop the numbers and reduce "Scan Dec 16, 21.40" to
    // "Scan Dec".
    if (kDated.match(name).hasMatch())
        return name;
    static const QRegularExpression kSeparators(QStringLiteral("[_\\- ]"));
    QStringList kept;
    for (const QString& piece : name.split(kSeparators, Qt::SkipEmptyParts)) {
        if (looksLikeWord(piece))
            kept << piece;
    }
    QString joined = kept.join(QLatin1Char(' '));
    // Trim spaces and tabs only, as the pieces may carry other white space.
    qsizetype start = 0;
    qsizetype end = joined.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(joined.at(start)))
        ++start;
    while (end > start && blank(joined.at(end - 1)))
        --end;
    joined = joined.mid(start, end - start);
    // "DSC_0412" keeps no piece, so it falls through to a dated name such as "Model Dec 16,
    // 21.40".
    if (joined.size() > 2)
        return joined.left(60);
    return kind + QLatin1Char(' ') + QLocale().toString(now, QStringLiteral("MMM d, HH.mm"));
}

std::optional<QString> unusedViewsWarning(core::EngineKind kind, const QString& name, int extraViews)
{
    using core::EngineKind;
    const int n = extraViews;
    if (n < 1 || kind == EngineKind::objectCapture)
        return std::nullopt;
    // These engines take three extra angles: with 5 extra views the text says 2 photos won't be
    // used, with 4 it says 1 photo.
    if (kind == EngineKind::trellis2MLX || kind == EngineKind::hunyuan3D) {
        constexpr int kAngles = 3;
        if (n <= kAngles)
            return std::nullopt;
        const int unused = n - kAngles;
        // The arg calls bind to the literal before the name is joined on, so a percent sign in the
        // name is never taken for a placeholder. One argument fills both uses of %1.
        return name + QStringLiteral(" builds from your main photo plus up to %1 extra angles. The other %2 photo%3 "
                                     "won't be used. Generate with the main photo and %1 angles?")
                          .arg(kAngles)
                          .arg(unused)
                          .arg(plural(unused));
    }
    return name + QStringLiteral(" builds a 3D model from one photo. Your other %1 photo%2 won't be used, only the "
                                 "main one. To build a model from many photos of a real object, use Photo Scan "
                                 "instead. Generate from the main photo?")
                      .arg(n)
                      .arg(plural(n));
}

std::optional<QString> thinPhotoSetWarning(int photos, core::EngineKind kind)
{
    // Eight photos or more pass without a question, although the text recommends 30.
    if (kind != core::EngineKind::objectCapture || photos < 2 || photos > 7)
        return std::nullopt;
    return QStringLiteral("This scan has %1 photos. Photo Scan measures an object from the angles it was shown "
                          "and usually wants %2 or more, so it may fail or leave gaps where nothing saw the object. "
                          "Run it anyway?")
        .arg(photos)
        .arg(30);
}

std::optional<QString> scanAdvice(double seconds, int frames)
{
    // A duration of zero or less skips this advice and leaves the frame count to decide. Length
    // goes first: a 5 s clip with 3 frames gets only this text.
    if (seconds > 0 && seconds < 8) {
        return QStringLiteral("This clip is %1s long. For a scan, walk right around the object for 20 seconds or "
                              "more: photogrammetry measures what it sees from different positions, and a short "
                              "clip mostly shows one.")
            .arg(static_cast<long long>(std::round(seconds)));
    }
    if (frames <= 7) {
        return QStringLiteral("Only %1 usable frames came out of this clip, and a scan needs at least %2.")
            .arg(frames)
            .arg(8);
    }
    return std::nullopt;
}

} // namespace sculptory::generation::JobNaming
