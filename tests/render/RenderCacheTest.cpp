// The render cache: a new process's renderer takes the programs and sky lighting an earlier
// one stored, and an entry that is damaged or belongs to something else is passed over, made
// again and stored anew, with the same picture either way.
#include "RenderTestScenes.h"

#include "render/EnvironmentImages.h"
#include "render/RenderCache.h"
#include "render/RenderThread.h"
#include "render/SceneRenderer.h"

#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace sculptory;
namespace helpers = sculptory::testing;

namespace {

// The sample model, textured, under a key light and the studio sky (lighting and background).
QImage renderInFreshRenderer()
{
    const auto scene = helpers::keyLitSampleModel(render::PreviewMode::textured);
    auto frame = helpers::sampleModelFrame();
    frame.environment.background = render::EnvironmentImages::blurred(render::ViewerEnvironment::studio);
    // A render thread of its own has a new context, as a new process has: nothing is kept in
    // memory from an earlier renderer.
    render::RenderThread thread;
    QString error;
    QImage image = thread.run([&](render::SceneRenderer& renderer) { return renderer.render(scene, frame, &error); });
    EXPECT_FALSE(image.isNull()) << error.toStdString() << thread.contextError().toStdString();
    return image;
}

std::map<QString, QDateTime> cacheFiles(const QString& folder)
{
    std::map<QString, QDateTime> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = QFileInfo(path).lastModified();
    }
    return files;
}

QByteArray sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// An entry whose checksum holds but whose payload is rubbish the driver must refuse.
QByteArray withGarbagePayload(const QByteArray& entry)
{
    QDataStream in(entry);
    quint32 magic = 0;
    QByteArray key, digest, payload;
    in >> magic >> key >> digest >> payload;
    payload.fill('\x5a');
    QByteArray result;
    QDataStream out(&result, QIODevice::WriteOnly);
    out << magic << key << sha256(payload) << payload;
    return result;
}

class RenderCacheTest : public ::testing::Test {
protected:
    void SetUp() override { render::RenderCache::setDirectory(m_folder.path()); }
    void TearDown() override { render::RenderCache::setDirectory({}); }

    helpers::TempDir m_folder;
};

TEST_F(RenderCacheTest, ALaterRunTakesTheStoredEntriesAndDrawsTheSamePicture)
{
    const QImage cold = renderInFreshRenderer();
    const auto stored = cacheFiles(m_folder.path());
    const auto count = [&](const QString& kind) {
        return std::count_if(stored.begin(), stored.end(),
                             [&](const auto& file) { return file.first.contains(u'/' + kind + u'/'); });
    };
    EXPECT_GE(count(QStringLiteral("programs")), 3) << "the mesh, background and encoding programs at least";
    EXPECT_EQ(count(QStringLiteral("environments")), 3) << "two skies (lighting, background) and the lookup table";

    const QImage warm = renderInFreshRenderer();
    EXPECT_EQ(helpers::imageDifference(cold, warm), 0.0);
    EXPECT_EQ(cacheFiles(m_folder.path()), stored) << "every entry was taken as it was, none made again";
}

TEST_F(RenderCacheTest, DamagedEntriesAreMadeAgainAndThePictureStaysRight)
{
    const QImage reference = renderInFreshRenderer();
    const auto flipped = [](QByteArray bytes) {
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
        return bytes;
    };
    struct Damage {
        const char* what;
        std::function<QByteArray(const QByteArray&)> toPrograms;
        std::function<QByteArray(const QByteArray&)> toEnvironments;
    };
    const auto cutShort = [](const QByteArray& bytes) { return bytes.left(bytes.size() / 2); };
    const auto emptied = [](const QByteArray&) { return QByteArray(); };
    const auto foreign = [](const QByteArray&) { return QByteArray("GIF89a not a cache entry"); };
    // The skies are damaged too in the last case, so that the run needs every program.
    const Damage damages[] = {
        {"one byte flipped in the middle", flipped, flipped},
        {"cut short", cutShort, cutShort},
        {"emptied", emptied, emptied},
        {"not a cache entry at all", foreign, foreign},
        {"a binary the driver refuses, under a matching checksum", withGarbagePayload, flipped},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::map<QString, QByteArray> damaged;
        for (const auto& [path, modified] : cacheFiles(m_folder.path())) {
            const auto& apply = path.contains(QStringLiteral("/programs/")) ? damage.toPrograms : damage.toEnvironments;
            damaged[path] = apply(helpers::readFile(path));
            m_folder.writeFile(QDir(m_folder.path()).relativeFilePath(path), damaged[path]);
        }
        ASSERT_FALSE(damaged.empty());

        const QImage image = renderInFreshRenderer();
        EXPECT_EQ(helpers::imageDifference(reference, image), 0.0);
        for (const auto& [path, bytes] : damaged)
            EXPECT_NE(helpers::readFile(path), bytes) << qPrintable(path) << " is stored anew";
    }
}

} // namespace
