/*
 * Asks the pack builder which addresses a recipe fetches from and groups them by host for display.
 * The builder runs as a child process whose JSON answer on standard output becomes the host list.
 * A failed run, an unparsable answer or an error named by the builder ends in the error text with
 * no hosts.
 */
#include "engines/EnginePackSources.h"

#include "core/JsonFields.h"

#include <QProcess>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace sculptory::engines {

namespace {

QString hostOf(const QString& address)
{
    const QUrl url(address);
    if (url.isLocalFile() || url.scheme().isEmpty())
        return QStringLiteral("this computer");
    return url.host().isEmpty() ? address : url.host();
}

} // namespace

QString EnginePackSources::describe() const
{
    QStringList lines;
    for (const Host& host : hosts)
        lines << QStringLiteral("\u2022 ") + host.name + QStringLiteral(": ") + host.items.join(QStringLiteral(", "));
    return lines.join(u'\n');
}

EnginePackSources readPackSources(const EnginePackLocalBuild& plan, std::chrono::milliseconds timeout)
{
    EnginePackSources sources;
    QProcess reader;
    reader.setStandardInputFile(QProcess::nullDevice());
    // The builder lists every address its lock step fetches from (packlib/sources.py).
    reader.start(plan.python, {plan.builderScript, QStringLiteral("sources"), QStringLiteral("--pack"), plan.packName,
                               QStringLiteral("--device"), plan.device, QStringLiteral("--recipes"),
                               plan.recipesFolder});
    // The wait also returns false when the process never started, so the kill below applies only
    // to one still running after the timeout.
    if (!reader.waitForFinished(int(timeout.count())) || reader.exitStatus() != QProcess::NormalExit
        || reader.exitCode() != 0) {
        if (reader.state() != QProcess::NotRunning) {
            reader.kill();
            reader.waitForFinished();
        }
        // Only the last line of standard error is kept, which for a Python traceback is the line
        // naming the exception.
        const QString detail = QString::fromUtf8(reader.readAllStandardError()).trimmed().section(u'\n', -1);
        sources.error = QStringLiteral("The recipe of its engine could not be read")
                        + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail) + u'.';
        return sources;
    }
    const QByteArray output = reader.readAllStandardOutput();
    const nlohmann::json answer = nlohmann::json::parse(output.begin(), output.end(), nullptr, false);
    if (!answer.is_object()) {
        sources.error = QStringLiteral("The recipe of its engine could not be read.");
        return sources;
    }
    if (answer.contains("error") && answer["error"].is_string()) {
        sources.error = core::fromStd(answer["error"].get<std::string>());
        return sources;
    }
    for (const nlohmann::json& item : answer.value("sources", nlohmann::json::array())) {
        if (!item.is_object())
            continue;
        const QString host = hostOf(core::fromStd(item.value("url", "")));
        const QString what = core::fromStd(item.value("what", ""));
        // A linear search keeps the hosts in recipe order: "Python" and "the engine's source",
        // both from github.com, become one host with two items, and a repeated item is dropped.
        auto found = std::find_if(sources.hosts.begin(), sources.hosts.end(),
                                  [&](const EnginePackSources::Host& h) { return h.name == host; });
        if (found == sources.hosts.end())
            sources.hosts.append({host, {what}});
        else if (!found->items.contains(what))
            found->items.append(what);
    }
    return sources;
}

} // namespace sculptory::engines
