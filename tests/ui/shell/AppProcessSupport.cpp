#include "AppProcessSupport.h"

#include <QDir>
#include <QFile>

namespace sculptory::testing {

namespace {

// The fields of /proc/<pid>/stat after the command name: state, parent, process group, ...
QList<QByteArray> statFields(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The command name is in parentheses and may itself hold spaces or parentheses.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>{} : text.mid(close + 2).split(' ');
}

} // namespace

std::optional<pid_t> processGroupOf(pid_t pid)
{
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 3)
        return std::nullopt;
    return pid_t(fields[2].toInt());
}

QList<pid_t> livingMembersOf(pid_t group)
{
    QList<pid_t> members;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toInt(&isNumber));
        if (!isNumber)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        if (fields.size() < 3 || fields[2].toInt() != group)
            continue;
        if (fields[0] != "Z" && fields[0] != "X")
            members << pid;
    }
    return members;
}

} // namespace sculptory::testing
