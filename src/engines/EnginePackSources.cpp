#include "engines/EnginePackSources.h"

#include "core/JsonFields.h"

#include <QProcess>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace sculptory::engines {

namespace {

// Asks the builder's recipe reader for every address the lock step will fetch from.
const QString kReadSources = QStringLiteral(R"(import json, os, sys
sys.path.insert(0, os.path.dirname(os.path.realpath(sys.argv[1])))
from packlib import recipe
from packlib.errors import PackError
try:
    r = recipe.resolve(recipe.load(sys.argv[2], sys.argv[3]), sys.argv[4])
except PackError as e:
    print(json.dumps({"error": e.message})); sys.exit(0)
items = [(r["python"]["url"], "Python"), (r["upstream"]["url"], "the engine\u2019s source")]
items += [(x.get("url", ""), x.get("name", "an extra source")) for x in r.get("extraUpstreams", [])]
items += [(u, "package index") for u in r.get("indexUrls", [])]
for q in r.get("requirements", []):
    if " @ " in q:
        name, url = q.split(" @ ", 1)
        items.append((url.strip(), name.strip()))
print(json.dumps({"sources": [{"url": u, "what": w} for u, w in items]})))");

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
    reader.start(plan.python, {QStringLiteral("-c"), kReadSources, plan.builderScript, plan.recipesFolder,
                               plan.packName, plan.device});
    if (!reader.waitForFinished(int(timeout.count())) || reader.exitStatus() != QProcess::NormalExit
        || reader.exitCode() != 0) {
        if (reader.state() != QProcess::NotRunning) {
            reader.kill();
            reader.waitForFinished();
        }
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
