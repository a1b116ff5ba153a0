#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/mount.h>
#include <unistd.h>

namespace sculptory::testing {

// A real file system mounted for one test: a size-limited tmpfs on a folder the test owns,
// to fill a disk to its last bytes or to pull a drive out from under the code. Mounting
// needs root (as in CI); `mountTmpfs` answers null with the reason otherwise, and the test
// skips with it. The mount is detached when the object goes, also when a test fails.
class ScratchMount {
public:
    static std::unique_ptr<ScratchMount> mountTmpfs(const QString& folder, qint64 sizeBytes, QString* whyNot)
    {
        if (::geteuid() != 0) {
            *whyNot = QStringLiteral("mounting a file system needs root");
            return nullptr;
        }
        QDir().mkpath(folder);
        const QByteArray target = QFile::encodeName(folder);
        const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0755";
        if (::mount("sculptory-test", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            *whyNot = QStringLiteral("mount refused: ") + QString::fromLocal8Bit(std::strerror(errno));
            return nullptr;
        }
        return std::unique_ptr<ScratchMount>(new ScratchMount(folder));
    }

    // Mounts the file system at `source` a second time at `folder` (a bind mount): the same
    // file system appearing at a drive's place again, as a replugged drive does.
    static std::unique_ptr<ScratchMount> bind(const QString& source, const QString& folder, QString* whyNot)
    {
        QDir().mkpath(folder);
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(folder).constData(), nullptr, MS_BIND,
                    nullptr)
            != 0) {
            *whyNot = QStringLiteral("bind mount refused: ") + QString::fromLocal8Bit(std::strerror(errno));
            return nullptr;
        }
        return std::unique_ptr<ScratchMount>(new ScratchMount(folder));
    }

    ~ScratchMount() { unmount(); }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    const QString& path() const { return m_path; }

    // Takes the file system away now, as an unplug does; open files keep it alive unseen.
    bool unmount()
    {
        if (!m_mounted)
            return true;
        m_mounted = ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH) != 0;
        return !m_mounted;
    }

    // Fills the file system until a write fails, so the next one meets a full disk.
    void fill() const
    {
        QFile filler(m_path + QStringLiteral("/.filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1 && filler.flush()) {
        }
    }

    // Fills the file system to its last page, then gives `pages` pages back: room for that
    // much and no more, so that a larger write is cut short part way rather than refused at
    // once. False when the filler could not be made.
    bool fillLeaving(int pages) const
    {
        QFile filler(m_path + QStringLiteral("/.filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        return filler.resize(std::max<qint64>(0, (filler.size() / page.size() - pages) * page.size()));
    }

private:
    explicit ScratchMount(QString path) : m_path(std::move(path)) {}

    QString m_path;
    bool m_mounted = true;
};

} // namespace sculptory::testing
