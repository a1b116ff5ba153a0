/*
 * Turns the text of the kernel's mount table into MountEntry records. read() loads the whole file
 * and hands it to parse(), which splits it into lines and fields, decodes the text fields, and
 * passes over a line it cannot make sense of without failing the rest.
 */
#include "storage/MountTable.h"

#include <QFile>
#include <QList>

namespace sculptory::storage::MountTable {

namespace {

// Mount points and sources escape space, tab, newline and backslash as three octal digits.
QString unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // Decodes \040 as octal 40, which is 32, a space. A backslash without three octal digits
        // after it, or a value above 255 such as \777 (511), is copied as it stands.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && value < 256) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromLocal8Bit(out);
}

} // namespace

std::vector<MountEntry> parse(const QByteArray& mountinfo)
{
    std::vector<MountEntry> entries;
    for (const QByteArray& line : mountinfo.split('\n')) {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        // Optional fields vary in number, so type and source are located from the lone "-". In "36
        // 35 8:17 / /mnt rw shared:1 - ext4 /dev/sdb1 rw" it sits at index 7, after the six fixed
        // fields, which puts the source at index 9.
        if (fields.size() < 6 || separator < 6 || separator + 2 >= fields.size())
            continue;
        const QList<QByteArray> device = fields[2].split(':');
        if (device.size() != 2)
            continue;
        bool majorOk = false;
        bool minorOk = false;
        MountEntry entry;
        entry.major = device[0].toUInt(&majorOk);
        entry.minor = device[1].toUInt(&minorOk);
        if (!majorOk || !minorOk)
            continue;
        entry.mountPoint = unescaped(fields[4]);
        // Whole options are compared, so errors=remount-ro does not count as ro.
        entry.readOnly = fields[5].split(',').contains("ro");
        entry.fileSystemType = unescaped(fields[separator + 1]);
        entry.source = unescaped(fields[separator + 2]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountEntry> read()
{
    QFile file(QString::fromLatin1(kMountInfoPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A procfs file reports no size; read until the end.
    return parse(file.readAll());
}

} // namespace sculptory::storage::MountTable
