/*
 * Builds two one-line texts, the system version and the processor name, each through a pair of
 * overloads: one reads the live files, the other parses text handed to it and touches no file.
 * Missing data leads on to the next key and in the end to a fixed text.
 */
#include "app/system/SystemInfo.h"

#include "app/system/ProcFiles.h"

#include <QFileInfo>
#include <QList>

#include <sys/utsname.h>

namespace sculptory::app::SystemInfo {

namespace {

// The value of `KEY=value` in os-release syntax: optionally quoted, with backslash escapes.
QString osReleaseValue(QByteArrayView text, QByteArrayView key)
{
    for (const QByteArray& rawLine : text.toByteArray().split('\n')) {
        const QByteArray line = rawLine.trimmed();
        // The key must open the line and be followed by "=", so asking for NAME does not match a
        // PRETTY_NAME line.
        if (!line.startsWith(key.toByteArray() + '='))
            continue;
        QByteArray value = line.mid(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        QByteArray unescaped;
        for (qsizetype i = 0; i < value.size(); ++i) {
            // The backslash is dropped and the character after it kept as it stands: A\"B becomes
            // A"B. A backslash at the very end has nothing to escape and stays.
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        return QString::fromUtf8(unescaped).trimmed();
    }
    return {};
}

QString cpuinfoValue(QByteArrayView text, QByteArrayView key)
{
    for (const QByteArray& line : text.toByteArray().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != key)
            continue;
        const QString value = QString::fromUtf8(line.mid(colon + 1)).simplified();
        // An empty value does not end the search, as a later line with the same key may still
        // supply one.
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

QString osVersionText()
{
    QByteArray osRelease = ProcFiles::read(QStringLiteral("/etc/os-release"));
    if (osRelease.isEmpty())
        osRelease = ProcFiles::read(QStringLiteral("/usr/lib/os-release"));
    utsname names{};
    // If uname() fails, the kernel text is empty and the ", kernel" part is left out.
    const QString kernel = uname(&names) == 0 ? QString::fromUtf8(names.release) : QString();
    return osVersionText(osRelease, kernel);
}

QString osVersionText(QByteArrayView osRelease, const QString& kernelRelease)
{
    QString name = osReleaseValue(osRelease, "PRETTY_NAME");
    if (name.isEmpty())
        name = (osReleaseValue(osRelease, "NAME") + QLatin1Char(' ') + osReleaseValue(osRelease, "VERSION")).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Linux");
    return kernelRelease.isEmpty() ? name : name + QStringLiteral(", kernel ") + kernelRelease;
}

QString chipName()
{
    return chipName(ProcFiles::read(QStringLiteral("/proc/cpuinfo")));
}

QString chipName(QByteArrayView cpuinfo)
{
    // Each key is tried over the whole text, so a "model name" line beats an earlier "Hardware"
    // line. The comparison is case-sensitive: "processor : 0" is not taken for "Processor".
    for (const char* key : {"model name", "Hardware", "cpu model", "Processor"}) {
        const QString value = cpuinfoValue(cpuinfo, key);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("Unknown processor");
}

} // namespace sculptory::app::SystemInfo
