/*
 * Keeps small text values in one JSON object on disk, behind a single mutex. Each call reads the
 * whole file again, so nothing is cached in memory; a write changes one key in that fresh copy and
 * saves the lot.
 */
#include "detail/FernwayDefaults.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <mutex>

namespace fernway::detail::FernwayDefaults {

namespace {

std::mutex g_mutex;

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Fernway/defaults.json");
}

nlohmann::json readAll()
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::json::object();
    const QByteArray bytes = file.readAll();
    // The final false turns exceptions off: malformed text gives a discarded value, which is no
    // object and so ends as an empty one.
    auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return json.is_object() ? json : nlohmann::json::object();
}

} // namespace

std::optional<QString> text(const char* key)
{
    const std::lock_guard lock(g_mutex);
    const nlohmann::json all = readAll();
    const auto it = all.find(key);
    if (it == all.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

void setText(const char* key, const QString& value)
{
    // Held from the read to the save, so two threads setting different keys cannot drop each
    // other's value.
    const std::lock_guard lock(g_mutex);
    nlohmann::json all = readAll();
    all[key] = value.toStdString();
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Fernway"));
    QSaveFile file(path());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(all.dump()));
        file.commit();
    }
}

} // namespace fernway::detail::FernwayDefaults
