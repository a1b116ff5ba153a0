/*
 * Gathers the version and model values for a crash record from system files, uname and the
 * application object. Nothing is cached, so a value set on the application later shows up in the
 * next call. Sources are tried in order of preference; missing text becomes nullopt, while
 * osVersion ends at "0.0.0" instead.
 */
#include "CrashDeviceInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QVariant>

#include <sys/utsname.h>

namespace fernway::CrashDeviceInfo {

namespace {

// Reads at most 256 bytes. A file that can't be opened and one holding only blanks both give
// nullopt, which lets deviceModel go on to its next source.
std::optional<QString> firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The device tree's strings end in NUL.
    const QString text = QString::fromUtf8(file.readLine(256)).remove(QChar(0)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> nonEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

// Only the start of the text counts, and digits are kept as written: "22.04" gives "22.04.0", and
// "rolling" has no leading number, so it gives "0.0.0".
QString threePartVersion(const QString& version)
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto match = numbers.match(version.trimmed());
    if (!match.hasMatch())
        return QStringLiteral("0.0.0");
    const auto part = [&](int i) { return match.captured(i).isEmpty() ? QStringLiteral("0") : match.captured(i); };
    return part(1) + QLatin1Char('.') + part(2) + QLatin1Char('.') + part(3);
}

QString osVersion()
{
    QFile osRelease(QStringLiteral("/etc/os-release"));
    if (osRelease.open(QIODevice::ReadOnly)) {
        while (!osRelease.atEnd()) {
            const QString line = QString::fromUtf8(osRelease.readLine()).trimmed();
            if (line.startsWith(QLatin1String("VERSION_ID="))) {
                // 11 is the length of "VERSION_ID=". The value may be quoted, and a leading quote
                // would keep the pattern in threePartVersion from matching. An empty value doesn't
                // return, so the kernel release gets its turn.
                QString value = line.mid(11);
                value.remove(QLatin1Char('"'));
                if (!value.isEmpty())
                    return threePartVersion(value);
            }
        }
    }
    utsname names{};
    if (uname(&names) == 0)
        return threePartVersion(QString::fromUtf8(names.release));
    return QStringLiteral("0.0.0");
}

std::optional<QString> deviceModel()
{
    if (auto product = firstLine(QStringLiteral("/sys/devices/virtual/dmi/id/product_name")))
        return product;
    return firstLine(QStringLiteral("/proc/device-tree/model"));
}

std::optional<QString> appVersion()
{
    return nonEmpty(QCoreApplication::applicationVersion());
}

std::optional<QString> buildNumber()
{
    // property() needs a live object, unlike the static applicationVersion(). An unset property
    // converts to an empty string and so counts as absent.
    if (!QCoreApplication::instance())
        return std::nullopt;
    return nonEmpty(QCoreApplication::instance()->property("buildNumber").toString());
}

} // namespace fernway::CrashDeviceInfo
