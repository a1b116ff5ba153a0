// sculptory-thumbnailer -s SIZE INPUT OUTPUT
//
// The file manager's thumbnailer for model files: draws INPUT (a path or a file:// URI) as a
// SIZE × SIZE PNG with a transparent background into OUTPUT. Exit status 0 means OUTPUT
// holds the picture; any other status means there is no thumbnail and OUTPUT was not
// touched, and one line on standard error says why. Needs no X server and no GPU: the
// picture is drawn in a headless OpenGL context.

#include "ModelImageRenderer.h"
#include "ProjectArchiveModel.h"
#include "ThumbnailSize.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QUrl>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The whole run may take this long; past it the file manager gets no thumbnail rather than
// waiting on one huge or pathological file.
constexpr unsigned kBudgetSeconds = 20;

constexpr int kNoThumbnail = 1;
constexpr int kUsage = 2;
constexpr int kOverBudget = 3;

// The folder a project archive's model is unpacked into. Its path lives where the budget's
// handler can reach it from the moment its name is drawn, so that the folder never outlives
// the run, however the run ends.
char g_unpackFolder[PATH_MAX] = {};
volatile std::sig_atomic_t g_unpackFolderSet = 0;

// Removes the unpack folder and what lies in it (the one model file, perhaps half written)
// with async-signal-safe calls only: the handler below runs in the middle of anything.
void removeUnpackFolder()
{
    if (!g_unpackFolderSet)
        return;
    const int folder = ::open(g_unpackFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        alignas(dirent64) char entries[4096];
        ssize_t size = 0;
        while ((size = ::getdents64(folder, entries, sizeof entries)) > 0) {
            for (ssize_t offset = 0; offset < size;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    ::unlinkat(folder, entry->d_name, 0);
                offset += entry->d_reclen;
            }
        }
        ::close(folder);
    }
    ::rmdir(g_unpackFolder);
}

extern "C" void overBudget(int)
{
    // Only async-signal-safe calls here. Nothing was written: OUTPUT appears only by rename
    // at the end.
    static const char kMessage[] = "sculptory-thumbnailer: the file took too long to draw.\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    removeUnpackFolder();
    _exit(kOverBudget);
}

// The private folder a project archive is unpacked into ("sculptory-thumbnailer-XXXXXX" in the
// temporary folder), removed when the run returns or, by the handler above, when the budget
// ends it.
class UnpackFolder {
public:
    UnpackFolder() = default;
    UnpackFolder(const UnpackFolder&) = delete;
    UnpackFolder& operator=(const UnpackFolder&) = delete;
    ~UnpackFolder() { removeUnpackFolder(); }

    // False when it cannot be made (or its path is too long to hand to the handler).
    bool make()
    {
        const QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/sculptory-thumbnailer-XXXXXX";
        if (pattern.size() >= qsizetype(sizeof g_unpackFolder))
            return false;
        std::memcpy(g_unpackFolder, pattern.constData(), std::size_t(pattern.size()) + 1);
        g_unpackFolderSet = 1;
        if (::mkdtemp(g_unpackFolder))
            return true;
        g_unpackFolderSet = 0;
        return false;
    }
    QString path() const { return QFile::decodeName(g_unpackFolder); }
};

int usage()
{
    std::fputs("usage: sculptory-thumbnailer -s SIZE INPUT OUTPUT\n", stderr);
    return kUsage;
}

int noThumbnail(const QString& why)
{
    std::fprintf(stderr, "sculptory-thumbnailer: %s\n", qUtf8Printable(why));
    return kNoThumbnail;
}

QString localPath(const QString& argument)
{
    const QUrl url(argument);
    return url.isLocalFile() ? url.toLocalFile() : argument;
}

} // namespace

int main(int argc, char* argv[])
{
    std::signal(SIGALRM, overBudget);
    alarm(kBudgetSeconds);

    // No window system is needed; the offscreen platform keeps Qt from looking for one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5 || arguments.at(1) != QLatin1String("-s"))
        return usage();
    bool ok = false;
    const double size = arguments.at(2).toDouble(&ok);
    if (!ok)
        return usage();

    QString input = localPath(arguments.at(3));
    // A project archive is drawn as the model it carries, unpacked into a private folder
    // that goes away with the run, also when the budget ends it. Other files need none.
    UnpackFolder unpacked;
    const sculptory::thumbnails::ThumbnailLimits limits;
    QString refusal;
    if (sculptory::thumbnails::isProjectArchive(input)) {
        if (!unpacked.make())
            return noThumbnail(QStringLiteral("No temporary folder could be made to unpack the project archive."));
        const auto model = sculptory::thumbnails::extractModel(input, unpacked.path(), limits.maximumFileBytes, &refusal);
        if (!model)
            return noThumbnail(refusal);
        input = *model;
    }
    const QImage image = sculptory::thumbnails::renderThumbnail(
        input, sculptory::thumbnails::maximumPixels(size, size, 1.0), limits, &refusal);
    if (image.isNull())
        return noThumbnail(refusal);

    // Quality 80 is zlib's fastest level: a thumbnail about a fifth larger, written in three
    // quarters of the time, for a cache the file manager keeps.
    constexpr int kPngQuality = 80;
    QSaveFile output(localPath(arguments.at(4)));
    if (!output.open(QIODevice::WriteOnly) || !image.save(&output, "PNG", kPngQuality) || !output.commit())
        return noThumbnail(QStringLiteral("%1 cannot be written: %2.").arg(arguments.at(4), output.errorString()));
    return 0;
}
