#include "engines/EngineOutput.h"

#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <initializer_list>

namespace sculptory::engines {

namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [&](const char* needle) { return text.contains(QLatin1String(needle)); });
}

// An exit status of 128 + 9 is how a shell reports a child killed with SIGKILL, which on
// Linux is what the kernel's out-of-memory killer sends.
constexpr int kKilledStatus = 137;

} // namespace

QStringView trimmedSpacesAndTabs(QStringView text)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool ErrorCapture::isMeaningful(QStringView line)
{
    const QString lowered = trimmedSpacesAndTabs(line).toString().toLower();
    if (!containsAny(lowered, {"error", "exception", "not cached", "offline mode", "out of memory",
                               "no module named", "no such file", "killed"}))
        return false;
    // A traceback's frame lines ("File \"...\", line 3") and its header name the code, not
    // the failure, even when a path or a function name holds one of the words.
    return !lowered.startsWith(QLatin1String("file \"")) && !lowered.contains(QLatin1String("traceback (most recent"));
}

void ErrorCapture::note(QStringView line)
{
    if (isMeaningful(line))
        m_lastMeaningful = trimmedSpacesAndTabs(line).toString();
}

QString friendlyFailure(const EngineExit& exit, const std::optional<QString>& stderrLine, const QStringList& inputImages)
{
    const QString line = stderrLine.value_or(QString()).toLower();
    const bool killed = (exit.kind == EngineExit::Kind::exited && exit.code == kKilledStatus)
                        || (exit.kind == EngineExit::Kind::signalled && exit.code == SIGKILL);

    if (containsAny(line, {"offline mode", "not cached locally", "offlinemodeisenabled", "incompletesnapshot"}))
        return QStringLiteral("Some of this model's files aren't fully installed yet. "
                              "Open Settings, reinstall this model, then try again.");
    if (killed || containsAny(line, {"out of memory", "cannot allocate"}))
        return QStringLiteral("This computer ran low on memory during this run. "
                              "Close other apps, or pick a lighter preset in the editor, and try again.");
    if (containsAny(line, {"no module named", "modulenotfounderror", "importerror", "dyld", "library not loaded",
                           "cannot open shared object file"}))
        return QStringLiteral("This engine is missing part of its runtime. Reinstall it in Settings, then try again.");

    // Any missing file says "no such file"; only one of the run's own images is the photo.
    const bool namesInputImage = std::any_of(inputImages.begin(), inputImages.end(), [&](const QString& image) {
        const QString name = QFileInfo(image).fileName().toLower();
        return !name.isEmpty() && line.contains(name);
    });
    if (line.contains(QLatin1String("input image not found"))
        || (line.contains(QLatin1String("no such file")) && namesInputImage))
        return QStringLiteral("The input image couldn't be read. Go back to the editor and re-add your photo.");

    return QStringLiteral("The engine stopped unexpectedly (code %1). The logs below have the details.").arg(exit.code);
}

} // namespace sculptory::engines
