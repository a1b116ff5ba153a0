#pragma once

// Shared helpers of the engine-pack tests: a private per-user data folder, working packs on
// disk and as real archives, and the workspace configuration file.

#include "support/FolderListing.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"
#include "support/WorkspaceFiles.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <optional>
#include <stdexcept>

namespace sculptory::testing {

// Points the per-user data folder (the application's data and legacy packs) at a temporary
// folder for the life of the object.
class ScopedDataHome {
public:
    explicit ScopedDataHome(const QString& path)
        : m_previous(qgetenv("XDG_DATA_HOME")), m_hadPrevious(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", path.toUtf8());
    }
    ~ScopedDataHome()
    {
        if (m_hadPrevious)
            qputenv("XDG_DATA_HOME", m_previous);
        else
            qunsetenv("XDG_DATA_HOME");
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

struct PackFile {
    QString path; // relative to the pack root
    QByteArray content;
    int mode = 0644;
};

// How a test pack behaves when its self-test runs.
enum class PackCheck {
    passes,
    failsImport,      // trimesh raises ImportError with a long message
    lacksGeometryOnly // the engine's functions have no geometry_only option
};

// A working pack root: "bin/python3.11" runs the machine's python3 with the pack's "lib"
// first on the module path, where small stand-ins of the modules the self-test imports
// live, and "pack.json" when a stamp is given.
inline QList<PackFile> packFiles(const std::optional<QByteArray>& stamp = std::nullopt,
                                 PackCheck check = PackCheck::passes)
{
    const QByteArray option = check == PackCheck::lacksGeometryOnly ? "" : ", geometry_only=False";
    QList<PackFile> files{
        {"bin/python3.11",
         "#!/bin/sh\npack=\"$(cd \"$(dirname \"$0\")/..\" && pwd)\"\nPYTHONPATH=\"$pack/lib\" exec python3 \"$@\"\n",
         0755},
        {"lib/mlx/__init__.py", ""},
        {"lib/mlx/core.py", ""},
        // PyTorch sees a GPU only when the test says so.
        {"lib/torch.py",
         "import os\nclass cuda:\n    @staticmethod\n    def is_available():\n"
         "        return os.environ.get('PACK_TEST_CUDA') == '1'\n"},
        {"lib/numpy.py", ""},
        {"lib/trimesh.py",
         check == PackCheck::failsImport ? "raise ImportError('trimesh is broken ' + 'x' * 2000 + ' END')\n" : ""},
        {"lib/xatlas.py", ""},
        {"lib/o_voxel/__init__.py", ""},
        {"lib/o_voxel/postprocess.py", "def to_glb(mesh" + option + "):\n    return None\n"},
        {"lib/trellis2/__init__.py", ""},
        {"lib/trellis2/pipelines/__init__.py", ""},
        {"lib/trellis2/pipelines/trellis2_image_to_3d.py",
         "class Trellis2ImageTo3DPipeline:\n    def run(self, image" + option + "):\n        return None\n"},
    };
    if (stamp)
        files.append({"pack.json", *stamp});
    return files;
}

inline QByteArray stampJson(const QString& packVersion, const QStringList& capabilities)
{
    nlohmann::json stamp{{"engine", "test"}, {"packVersion", packVersion.toStdString()}, {"minAppBuild", 1}};
    stamp["capabilities"] = nlohmann::json::array();
    for (const QString& word : capabilities)
        stamp["capabilities"].push_back(word.toStdString());
    return QByteArray::fromStdString(stamp.dump());
}

inline void writePackFiles(const QString& root, const QList<PackFile>& files)
{
    for (const PackFile& file : files) {
        const QString path = QDir(root).filePath(file.path);
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + path.toStdString());
        out.write(file.content);
        out.close();
        out.setPermissions(QFileDevice::Permissions(
            (file.mode & 0400 ? QFileDevice::ReadOwner : 0) | (file.mode & 0200 ? QFileDevice::WriteOwner : 0)
            | (file.mode & 0100 ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther : 0)
            | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
}

// Creates a working pack at "{packFolder}/{version}" and returns its interpreter. A checked
// pack also has the record an install leaves: its self-test passed.
inline QString makeInstalledPack(const QString& packFolder, const QString& version,
                                 const std::optional<QByteArray>& stamp = std::nullopt, bool checked = true)
{
    const QString root = QDir(packFolder).filePath(version);
    writePackFiles(root, packFiles(stamp));
    if (checked) {
        QFile record(QDir(packFolder).filePath(QStringLiteral(".selftest.json")));
        record.open(QIODevice::WriteOnly | QIODevice::Truncate);
        record.write(QByteArray::fromStdString(
            nlohmann::json{{"version", version.toStdString()}, {"passed", true}, {"detail", ""}, {"probe", 2}}.dump()));
    }
    return QDir(root).filePath(QStringLiteral("bin/python3.11"));
}

// Archive entries of a pack whose root is `prefix` ("" for the archive's top level).
inline nlohmann::json archiveEntries(const QList<PackFile>& files, const QString& prefix = {})
{
    nlohmann::json entries = nlohmann::json::array();
    for (const PackFile& file : files) {
        entries.push_back({{"name", (prefix + file.path).toStdString()},
                           {"content", file.content.toStdString()},
                           {"mode", file.mode}});
    }
    return entries;
}

// Writes real tar.gz archives, each at its path from its archive entries, with one run of
// make_pack_archive.py.
inline void buildArchives(const QList<std::pair<QString, nlohmann::json>>& archives)
{
    nlohmann::json request = nlohmann::json::object();
    for (const auto& [path, entries] : archives) {
        QDir().mkpath(QFileInfo(path).path());
        request[path.toStdString()] = entries;
    }
    QProcess python;
    python.start(QStringLiteral("python3"), {fixturePath(QStringLiteral("engines/packs/make_pack_archive.py"))});
    python.waitForStarted();
    python.write(QByteArray::fromStdString(request.dump()));
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        throw std::runtime_error("archives not built: " + python.readAllStandardError().toStdString());
}

inline void buildArchive(const QString& path, const nlohmann::json& entries)
{
    buildArchives({{path, entries}});
}

// The pack builder's offline inputs (packs/tests/stubinputs.py): a Python made with venv,
// stub wheels of torch, numpy and trimesh behind a stub package index, a stub upstream engine
// ("stubsr"), the TripoSR recipe over them, and the lock the builder's lock step made from it:
// the stand-in for a committed lock. Made once per test program, on first use.
struct StubPackInputs {
    QString root;
    QString lock;    // "<root>/locks/engine-triposr.cpu.lock.json"
    QString runners; // a runner script that drives the stub engine (packs/tests/stub_runners)
};

inline QString packBuilderScript()
{
    return sculptory::testing::sourcePath(QStringLiteral("packs/packtool.py"));
}

inline const StubPackInputs& stubPackInputs()
{
    static const TempDir folder;
    static const StubPackInputs inputs = [] {
        QProcess maker;
        maker.start(QStringLiteral("python3"), {sculptory::testing::sourcePath(QStringLiteral("packs/tests/stubinputs.py")),
                                                QStringLiteral("--out"), folder.filePath(QStringLiteral("inputs"))});
        if (!maker.waitForFinished(600000) || maker.exitCode() != 0)
            throw std::runtime_error("the pack builder's inputs were not made: "
                                     + maker.readAllStandardError().toStdString());
        const nlohmann::json made = nlohmann::json::parse(maker.readAllStandardOutput().toStdString());
        return StubPackInputs{QString::fromStdString(made["root"].get<std::string>()),
                              QString::fromStdString(made["lock"].get<std::string>()),
                              QString::fromStdString(made["runners"].get<std::string>())};
    }();
    return inputs;
}

// A builder folder as an installation has it ("packtool.py" and "locks/"), holding the stub
// lock as the committed lock of engine-triposr for the CPU.
inline QString stubBuilderFolder(const TempDir& temp)
{
    const QString folder = temp.makeDir(QStringLiteral("share/sculptory/packs/locks"));
    QFile::link(packBuilderScript(), temp.filePath(QStringLiteral("share/sculptory/packs/packtool.py")));
    QFile::copy(stubPackInputs().lock, QDir(folder).filePath(QStringLiteral("engine-triposr.cpu.lock.json")));
    return temp.filePath(QStringLiteral("share/sculptory/packs"));
}

// A builder folder as an installation has it with no lock committed: "packtool.py" and the
// stub recipe of engine-triposr, which the lock step resolves over the stub package index.
inline QString stubRecipeBuilderFolder(const TempDir& temp)
{
    const QString folder = temp.makeDir(QStringLiteral("share/sculptory/packs/recipes"));
    QFile::link(packBuilderScript(), temp.filePath(QStringLiteral("share/sculptory/packs/packtool.py")));
    QFile::copy(QDir(stubPackInputs().root).filePath(QStringLiteral("recipes/engine-triposr.toml")),
                QDir(folder).filePath(QStringLiteral("engine-triposr.toml")));
    return temp.filePath(QStringLiteral("share/sculptory/packs"));
}

// A workspace in a private data folder, with the "engine" pack folder inside it, and a
// release server on loopback serving the files below `serverRoot`.
class PackWorkspaceTest : public ::testing::Test {
protected:
    PackWorkspaceTest() { writeWorkspaceFile(dataHome + QStringLiteral("/Sculptory"), workspace); }

    TempDir temp;
    QString dataHome = temp.makeDir(QStringLiteral("data"));
    ScopedDataHome scopedHome{dataHome};
    QString workspace = temp.makeDir(QStringLiteral("workspace"));
    QString serverRoot = temp.makeDir(QStringLiteral("server"));
    LoopbackHttpServer server{serverRoot};
    QString packFolder = workspace + QStringLiteral("/Engines/engine");
};

// TRELLIS.2 installed in `workspace` as after Get: its weights and its image conditioner's in
// the model folders and its pack installed and checked in `packFolder` (the workspace's engines
// folder unless the test's engine root is elsewhere). With the build's runner scripts it is
// ready, for tests of the views that stand a recording backend in for the engine itself.
inline void makeTrellisReady(const QString& workspace, QString packFolder = {})
{
    if (packFolder.isEmpty())
        packFolder = workspace + QStringLiteral("/Engines/engine");
    const auto touch = [&](const QString& relative) {
        const QString path = QDir(workspace).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("{}");
    };
    touch(QStringLiteral("Models/TRELLIS2/pipeline.json"));
    touch(QStringLiteral("HFCache/hub/models--microsoft--TRELLIS.2-4B/snapshots/abc/pipeline.json"));
    touch(QStringLiteral("HFCache/hub/models--facebook--dinov3-vitl16-pretrain-lvd1689m/snapshots/abc/model.safetensors"));
    makeInstalledPack(packFolder, QStringLiteral("3.11"));
}

} // namespace sculptory::testing
