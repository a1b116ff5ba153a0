/*
 * Pins down the model catalogue, then checks the functions that take a row or an engine kind: the
 * source of its weights, the choices an option offers at a given memory size, the memory it needs
 * and whether a developer checkout can run it. Helpers turn string ids into references to rows and
 * options, so tables of cases can name them in plain text. The table-driven tests trace the case
 * in hand, so a failure names it. Tests that touch the disk build their files in a TempDir and
 * pass in their own settings, environment and home folder.
 */
#include "storage/ModelManifest.h"
#include "storage/ModelRequirements.h"
#include "storage/ModelSources.h"
#include "storage/WeightsSource.h"

#include "core/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcessEnvironment>
#include <QSet>

using namespace sculptory::storage;
using sculptory::core::EngineKind;
using sculptory::testing::TempDir;

namespace {

QStringList idsOf(const QList<ModelManifest>& rows)
{
    QStringList ids;
    for (const ModelManifest& row : rows)
        ids << row.id;
    return ids;
}

// The reference points into the list catalog() hands out, so that list has to outlive the caller's
// use of it. A test that wants to change a row copies it first.
const ModelManifest& rowWithId(const char* id)
{
    for (const ModelManifest& row : ModelManifest::catalog()) {
        if (row.id == QLatin1String(id))
            return row;
    }
    // ASSERT_ macros need a void function, so a missing id throws instead; GoogleTest catches the
    // exception and fails the running test with this text.
    throw std::runtime_error(std::string("no catalogue row ") + id);
}

const ModelOption& optionOf(const char* rowID, const char* optionID)
{
    for (const ModelOption& option : rowWithId(rowID).options) {
        if (option.id == QLatin1String(optionID))
            return option;
    }
    throw std::runtime_error(std::string("no option ") + optionID);
}

QStringList valuesOf(const QList<ModelOption::Choice>& choices)
{
    QStringList values;
    for (const ModelOption::Choice& choice : choices)
        values << choice.value;
    return values;
}

TEST(Catalog, RowsAndGeneratorsInCatalogueOrder)
{
    const auto& catalog = ModelManifest::catalog();
    // The size has to hold first: only with 21 rows does a set of 21 ids prove that none is
    // repeated. Two rows sharing an id would leave 20 in the set.
    ASSERT_EQ(catalog.size(), 21);
    QSet<QString> ids;
    for (const ModelManifest& row : catalog)
        ids.insert(row.id);
    EXPECT_EQ(ids.size(), 21) << "ids are unique";

    EXPECT_EQ(idsOf(ModelManifest::generators()),
              QStringList({"apple-object-capture", "microsoft-trellis2-4b", "stability-triposr", "vast-triposg",
                           "meta-sam-3d-objects", "stepfun-step1x-3d", "stable-x-hi3dgen", "tencentarc-pixal3d",
                           "lato2", "tencent-hunyuan3d-2", "stability-sf3d", "stability-spar3d"}));
    // The twelve generators cover the twelve engines one to one.
    QSet<EngineKind> engines;
    for (const ModelManifest& row : ModelManifest::generators())
        engines.insert(row.engineKind);
    EXPECT_EQ(engines.size(), 12);
}

TEST(Catalog, Lookups)
{
    EXPECT_EQ(ModelManifest::generator("apple-object-capture")->name, "Photo Scan");
    // This id does have a catalogue row, which the WeightsSource cases look up, so the empty
    // result shows that generator() searches generators and not the whole catalogue. The next id
    // has no row at all, and both give an empty optional.
    EXPECT_FALSE(ModelManifest::generator("meta-dinov3-vitl16").has_value()) << "a dependency is no generator";
    EXPECT_FALSE(ModelManifest::generator("nope").has_value());

    EXPECT_EQ(idsOf(rowWithId("stability-spar3d").requiredDependencies()),
              QStringList({"sf3d-dinov2-large", "spar3d-clip-vitl14-336"}));
    EXPECT_EQ(idsOf(rowWithId("stability-sf3d").requiredDependencies()),
              QStringList({"sf3d-dinov2-large", "sf3d-clip-vit-b32"}));
    EXPECT_TRUE(rowWithId("stepfun-step1x-3d").requiredDependencies().isEmpty());
    // Works on a copy, so the catalogue keeps its row. The unknown id goes in front to show that
    // the lookup skips it and still returns the dependency behind it.
    ModelManifest withUnknown = rowWithId("stability-triposr");
    withUnknown.dependencyIDs.prepend("no-such-row");
    EXPECT_EQ(idsOf(withUnknown.requiredDependencies()), QStringList({"triposr-dino-vitb16"}));

    // The texture rows are kept out of the model's required dependencies, so the plain model does
    // not ask for them. RuntimeMemoryNeeds shows a matching split: 12 GB without high detail, 28
    // with it.
    EXPECT_EQ(idsOf(ModelManifest::highDetailTextureDeps()),
              QStringList({"triposg-tex-sdxl-base", "triposg-tex-sdxl-vae"}));
    const QStringList triposgDeps = idsOf(rowWithId("vast-triposg").requiredDependencies());
    EXPECT_FALSE(triposgDeps.contains("triposg-tex-sdxl-base"));
    EXPECT_FALSE(triposgDeps.contains("triposg-tex-sdxl-vae"));
}

TEST(Catalog, RowFacts)
{
    const ModelManifest& dino = rowWithId("triposr-dino-vitb16");
    EXPECT_EQ(dino.tagline(), "Balanced quality, the all rounder");
    EXPECT_EQ(dino.pickerIcon(), "cube.fill");
    EXPECT_EQ(dino.kind.kind, ModelInstallKind::Case::archive);
    EXPECT_EQ(dino.kind.bytes, 521);
    EXPECT_DOUBLE_EQ(dino.approxSizeGB, 0.001);

    const ModelManifest& photoScan = rowWithId("apple-object-capture");
    EXPECT_TRUE(photoScan.repoID.isEmpty() && photoScan.installFolderName.isEmpty() && photoScan.installMarker.isEmpty());
    EXPECT_TRUE(photoScan.options.isEmpty());
    // With no urls, this row can pass the loop below only because its kind is huggingFaceRepo,
    // even though its repoID is empty.
    EXPECT_TRUE(photoScan.kind.urls.isEmpty());

    EXPECT_EQ(rowWithId("vast-triposg").licenseFamily, rowWithId("tencent-hunyuan3d-2").licenseFamily);
    // Two empty optionals compare equal, so the check above would also pass if neither row had a
    // family. This one rules that out.
    EXPECT_TRUE(rowWithId("vast-triposg").licenseFamily.has_value());

    for (const ModelManifest& row : ModelManifest::catalog()) {
        SCOPED_TRACE(row.id.toStdString());
        if (row.kind.installsInHubCache()) {
            EXPECT_EQ(row.installFolderName, ModelSources::hubCacheFolderName(row.repoID));
        }
        if (row.kind.kind != ModelInstallKind::Case::huggingFaceRepo) {
            EXPECT_FALSE(row.kind.urls.isEmpty());
        }
        // No row brings a checksum of its own, which is why the WeightsSource test has to store
        // one in the defaults before an archive becomes the source.
        EXPECT_TRUE(row.sha256.isEmpty());
    }
    EXPECT_EQ(rowWithId("tencentarc-pixal3d").kind.urls.size(), 10);
    EXPECT_EQ(rowWithId("stability-spar3d").kind.urls.last(), "spar3d-model.tar.gz.partad");
    EXPECT_EQ(rowWithId("vast-triposg").kind.urls.first(), "triposg-geometry.tar.gz.part00");
}

TEST(ModelSources, AddressesAreFormedAndEncoded)
{
    const QUrl hub("http://127.0.0.1:8000/");
    EXPECT_EQ(ModelSources::fileListUrl(hub, "owner/repo").toString(),
              "http://127.0.0.1:8000/api/models/owner/repo?blobs=true");
    // The slash in the file path stays a separator, while the space, "#" and "?" are encoded. Left
    // as they are, "#" would start a fragment and "?" a query, and the request would ask for "sub
    // dir/a". FullyEncoded is needed because plain toString() shows "%20" as a space again.
    EXPECT_EQ(ModelSources::fileUrl(hub, "owner/repo", "sub dir/a#b?.bin").toString(QUrl::FullyEncoded),
              "http://127.0.0.1:8000/owner/repo/resolve/main/sub%20dir/a%23b%3F.bin");
    EXPECT_EQ(ModelSources::fileUrl(hub, "owner/repo", "a.bin", "0123abcd").toString(),
              "http://127.0.0.1:8000/owner/repo/resolve/0123abcd/a.bin");
    const QUrl release("http://127.0.0.1:9000/weights/");
    EXPECT_EQ(ModelSources::archivePartUrl(release, "a.tar.gz.part00").toString(),
              "http://127.0.0.1:9000/weights/a.tar.gz.part00");
    // A part that is already a full address is returned as it is, and the release base plays no
    // part.
    EXPECT_EQ(ModelSources::archivePartUrl(release, "https://mirror.example/a.tar.gz").toString(),
              "https://mirror.example/a.tar.gz");
}

// Where each catalogue row's weights come from on this computer: nothing downloads that has
// no source with checksums, and weights the maker's own server alone held come from the
// upstream's hub repository when it publishes them.
TEST(WeightsSource, EveryRowHasASourceOrAReason)
{
    TempDir temp;
    // Settings live in a file inside the temporary folder, so they start empty and the checksums
    // of whoever runs the test cannot change a source.
    sculptory::core::UserDefaults defaults(temp.filePath("defaults.json"));
    using Kind = WeightsSource::Kind;
    const struct {
        const char* id;
        Kind kind;
        QString repoID;
        bool hubCache;
        QString reasonStart;
    } cases[] = {
        {"stability-triposr", Kind::hub, "stabilityai/TripoSR", false, {}},
        {"triposr-dino-vitb16", Kind::hub, "facebook/dino-vitb16", true, {}},
        {"vast-triposg", Kind::hub, "VAST-AI/TripoSG", false, {}},
        {"stepfun-step1x-3d", Kind::hub, "stepfun-ai/Step1X-3D", false, {}},
        {"triposg-tex-sdxl-base", Kind::hub, "stabilityai/stable-diffusion-xl-base-1.0", true, {}},
        {"stability-sf3d", Kind::none, {}, false, "Stable Fast 3D is shared only with signed-in model-hub accounts"},
        {"meta-dinov3-vitl16", Kind::none, {}, false, "DINOv3 image conditioner is shared only with signed-in"},
        {"stable-x-hi3dgen", Kind::none, {}, false, "Hi3DGen (Sharp geometry) is assembled from several upstream places"},
        {"lato2", Kind::none, {}, false, "ZOVI.2 (Artist topology) is not published anywhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const WeightsSource source = WeightsSource::of(rowWithId(c.id), defaults);
        EXPECT_EQ(source.kind, c.kind);
        EXPECT_EQ(source.repoID, c.repoID);
        EXPECT_EQ(source.hubCacheLayout, c.hubCache);
        EXPECT_TRUE(source.reason.startsWith(c.reasonStart)) << source.reason.toStdString();
    }
    // A published archive checksum (here the user's) makes the archive the source again.
    defaults.setValue(ModelSources::kArchiveChecksumsKey, QVariantMap{{"stability-sf3d", QString(64, u'e')}});
    // The same row gave Kind::none above, so the stored checksum is all that changed the answer.
    // Its 64 characters are the length of a SHA-256 in hexadecimal, and of() returns them
    // unchanged.
    const WeightsSource archive = WeightsSource::of(rowWithId("stability-sf3d"), defaults);
    EXPECT_EQ(archive.kind, Kind::archive);
    EXPECT_EQ(archive.archiveSha256, QString(64, u'e'));
}

struct OptionCase {
    const char* row;
    const char* option;
    int memoryGB;
    QStringList offered;
    const char* defaultValue;
};

TEST(ModelOption, ChoicesAndDefaultsByMemory)
{
    // The sizes sit on both sides of a change. In the first three cases 16 GB offers only 768; at
    // 48 the choice 1024 appears and becomes the default; at 64 the choice 2048 appears but the
    // default stays 1024. For the texture resolution at 23 and 24 GB the offer is the same and
    // only the default moves, from 1024 to 2048, so the threshold itself already counts as high
    // memory.
    const OptionCase cases[] = {
        {"stable-x-hi3dgen", "quality", 16, {"768"}, "768"},
        {"stable-x-hi3dgen", "quality", 48, {"768", "1024"}, "1024"},
        {"stable-x-hi3dgen", "quality", 64, {"768", "1024", "2048"}, "1024"},
        {"microsoft-trellis2-4b", "geometry", 64, {"standard", "high"}, "standard"},
        {"microsoft-trellis2-4b", "geometry", 96, {"standard", "high", "ultra"}, "standard"},
        {"stability-sf3d", "textureResolution", 16, {"1024", "2048"}, "1024"},
        {"stability-sf3d", "textureResolution", 24, {"1024", "2048"}, "2048"},
        {"stability-spar3d", "textureResolution", 23, {"1024", "2048"}, "1024"},
        {"stability-spar3d", "textureResolution", 24, {"1024", "2048"}, "2048"},
        {"tencentarc-pixal3d", "detail", 32, {"512"}, "512"},
        {"tencentarc-pixal3d", "detail", 64, {"512", "1024"}, "512"},
        {"lato2", "vertices", 8, {"2000", "4000", "5000"}, "4000"},
        {"stable-x-hi3dgen", "quality", -1, {}, "768"},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + c.option + " at " + std::to_string(c.memoryGB) + " GB");
        const ModelOption& option = optionOf(c.row, c.option);
        EXPECT_EQ(valuesOf(option.choicesForMemoryGB(c.memoryGB)), c.offered);
        // What is offered and what is default are worked out separately: at -1 GB the list is
        // empty and the default is still "768".
        EXPECT_EQ(option.effectiveDefault(c.memoryGB), c.defaultValue);
    }
}

TEST(ModelOption, LabelsFallBack)
{
    const ModelOption& quality = optionOf("vast-triposg", "quality");
    EXPECT_EQ(quality.labelForValue("50"), "High");
    EXPECT_EQ(quality.labelForValue("75"), "Standard");
    // With no choices there is no label to borrow, so the value comes back as its own label, not
    // the option's "X" or its "a".
    const ModelOption empty{"x", "X", {}, "a", {}, {}};
    EXPECT_EQ(empty.labelForValue("whatever"), "whatever");

    // The high-memory default applies only when that choice is offered there.
    ModelOption gated = optionOf("stable-x-hi3dgen", "quality");
    // Lowers the threshold on a copy. 40 GB now passes it and would select 1024, the default seen
    // at 48 GB, but 1024 is not offered at 40 GB, so the ordinary default 768 holds.
    gated.highMemoryThresholdGB = 32;
    EXPECT_EQ(gated.effectiveDefault(40), "768");
}

TEST(ModelRequirements, RuntimeMemoryNeeds)
{
    struct Case {
        const char* row;
        int memoryGB;
        bool preferHighDetail;
        int needed;
    };
    // The need does not climb steadily with memory: for the first row 24, 32 and 47 GB give 10,
    // but 48 and 64 give 28, and so does 16. High detail raises one engine from 12 to 28 and
    // leaves another at 10. The last case needs 14 on an 8 GB computer, so the result is not
    // capped at what the computer has.
    const Case cases[] = {
        {"tencent-hunyuan3d-2", 32, false, 10}, {"tencent-hunyuan3d-2", 24, false, 10},
        {"tencent-hunyuan3d-2", 47, false, 10}, {"tencent-hunyuan3d-2", 48, false, 28},
        {"tencent-hunyuan3d-2", 64, false, 28}, {"tencent-hunyuan3d-2", 16, false, 28},
        {"vast-triposg", 64, true, 28},         {"vast-triposg", 64, false, 12},
        {"stability-sf3d", 64, true, 10},       {"microsoft-trellis2-4b", 8, true, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " at " + std::to_string(c.memoryGB));
        EXPECT_EQ(ModelRequirements::neededRuntimeGB(rowWithId(c.row), c.memoryGB, c.preferHighDetail), c.needed);
    }
}

TEST(ModelRequirements, DeveloperCheckouts)
{
    TempDir dir;
    const QString repo = dir.makeDir("sf3d");
    dir.writeFile("sf3d/run.py", "");
    const QString python = dir.writeFile("bin/python3", "#!/bin/sh\n");
    QFile::setPermissions(python, QFile::permissions(python) | QFileDevice::ExeOwner);

    // A default-constructed environment is empty, so variables set on the computer running the
    // test cannot reach the check.
    QProcessEnvironment environment;
    environment.insert("SCULPTORY_SF3D_REPO", repo);
    environment.insert("SCULPTORY_SF3D_PYTHON", python);
    const QString home = dir.path();
    EXPECT_TRUE(ModelRequirements::devEngineAvailable(EngineKind::sf3d, environment, home));

    // A copy with one variable replaced: the checkout is still good, so the refusal can come only
    // from the missing interpreter.
    QProcessEnvironment missingPython = environment;
    missingPython.insert("SCULPTORY_SF3D_PYTHON", dir.filePath("bin/none"));
    EXPECT_FALSE(ModelRequirements::devEngineAvailable(EngineKind::sf3d, missingPython, home));

    // An empty variable replaces the default and points at "/run.py".
    ModelRequirements::DeveloperLocations locations;
    locations.sf3dRepo = repo;
    QProcessEnvironment emptyRepo;
    emptyRepo.insert("SCULPTORY_SF3D_REPO", "");
    emptyRepo.insert("SCULPTORY_SF3D_PYTHON", python);
    EXPECT_FALSE(ModelRequirements::devEngineAvailable(EngineKind::sf3d, emptyRepo, home, locations));
    QProcessEnvironment defaultRepo;
    defaultRepo.insert("SCULPTORY_SF3D_PYTHON", python);
    // With the variable absent, as opposed to empty, the default from locations is used. The two
    // environments differ in nothing else, which is what separates unset from empty.
    EXPECT_TRUE(ModelRequirements::devEngineAvailable(EngineKind::sf3d, defaultRepo, home, locations));

    // The environment describes only an SF3D checkout, and it must not count for another engine.
    for (EngineKind kind : {EngineKind::trellis2MLX, EngineKind::objectCapture, EngineKind::tripoSR, EngineKind::lato2})
        EXPECT_FALSE(ModelRequirements::devEngineAvailable(kind, environment, home));
}

// Upstream checkouts laid out as their repositories are, with the files the runner scripts
// import from them: each is recognised, and each loses that with any one of those files.
TEST(ModelRequirements, DeveloperCheckoutsOfTheEnginesThatRunFromTwoPlacesOrUpstreamsCache)
{
    struct Case {
        const char* name;
        EngineKind kind;
        QMap<QString, QString> variables; // relative to the temporary folder
        QStringList files;                // what the runner loads, relative to it as well
    };
    // The weights of the first case lie under the home folder's cache, those of the second where
    // HY3DGEN_MODELS points. The engine with two checkouts accepts them under either variable, but
    // the interpreter belongs in the folder SCULPTORY_HI3DGEN_REPO names, so ".venv" changes
    // folder in the swapped case.
    const Case cases[] = {
        {"Hunyuan3D 2.1", EngineKind::hunyuan3D, {{"SCULPTORY_HUNYUAN_REPO", "Hunyuan3D-2.1"}},
         {"Hunyuan3D-2.1/hy3dshape/hy3dshape/pipelines.py", "Hunyuan3D-2.1/hy3dpaint/textureGenPipeline.py",
          "Hunyuan3D-2.1/.venv/bin/python3", "home/.cache/hy3dgen/tencent/Hunyuan3D-2.1/hunyuan3d-dit-v2-1/config.yaml",
          "home/.cache/hy3dgen/tencent/Hunyuan3D-2.1/hunyuan3d-dit-v2-1/model.fp16.ckpt"}},
        {"Hunyuan3D 2.1, weights where HY3DGEN_MODELS says", EngineKind::hunyuan3D,
         {{"SCULPTORY_HUNYUAN_REPO", "Hunyuan3D-2.1"}, {"HY3DGEN_MODELS", "models"}},
         {"Hunyuan3D-2.1/hy3dshape/hy3dshape/pipelines.py", "Hunyuan3D-2.1/hy3dpaint/textureGenPipeline.py",
          "Hunyuan3D-2.1/.venv/bin/python3", "models/tencent/Hunyuan3D-2.1/hunyuan3d-dit-v2-1/config.yaml",
          "models/tencent/Hunyuan3D-2.1/hunyuan3d-dit-v2-1/model.fp16.ckpt"}},
        {"Hi3DGen", EngineKind::hi3DGen,
         {{"SCULPTORY_HI3DGEN_REPO", "Stable3DGen"}, {"SCULPTORY_STABLE3DGEN", "StableNormal"}},
         {"Stable3DGen/hi3dgen/pipelines/__init__.py", "Stable3DGen/hi3dgen/pipelines/hi3dgen.py",
          "Stable3DGen/.venv/bin/python3", "StableNormal/hubconf.py", "StableNormal/stablenormal/__init__.py",
          "StableNormal/nirne/pipeline_yoso_normal.py"}},
        {"Hi3DGen, the two checkouts the other way round", EngineKind::hi3DGen,
         {{"SCULPTORY_HI3DGEN_REPO", "StableNormal"}, {"SCULPTORY_STABLE3DGEN", "Stable3DGen"}},
         {"Stable3DGen/hi3dgen/pipelines/__init__.py", "Stable3DGen/hi3dgen/pipelines/hi3dgen.py",
          "StableNormal/.venv/bin/python3", "StableNormal/hubconf.py", "StableNormal/stablenormal/__init__.py",
          "StableNormal/nirne/pipeline_yoso_normal.py"}},
        {"Pixal3D", EngineKind::pixal3D, {{"SCULPTORY_PIXAL3D_REPO", "Pixal3D"}},
         {"Pixal3D/inference.py", "Pixal3D/pixal3d/pipelines/__init__.py", "Pixal3D/.venv/bin/python3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString home = dir.makeDir("home");
        QProcessEnvironment environment;
        for (auto it = c.variables.cbegin(); it != c.variables.cend(); ++it)
            environment.insert(it.key(), dir.filePath(it.value()));
        for (const QString& file : c.files) {
            const QString path = dir.writeFile(file, "");
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        }
        EXPECT_TRUE(ModelRequirements::devEngineAvailable(c.kind, environment, home));
        for (const QString& file : c.files) {
            SCOPED_TRACE(file.toStdString());
            const QString moved = dir.filePath(file) + ".away";
            ASSERT_TRUE(QFile::rename(dir.filePath(file), moved));
            EXPECT_FALSE(ModelRequirements::devEngineAvailable(c.kind, environment, home));
            // Putting the file back is an ASSERT because a file left missing would make the next
            // refusals come out right for the wrong reason.
            ASSERT_TRUE(QFile::rename(moved, dir.filePath(file)));
        }
    }

    // Folders shaped as the macOS engines had them are no checkout the runners can load.
    TempDir dir;
    const QString python = dir.writeFile("mlx/.venv/bin/python3", "#!/bin/sh\n");
    QFile::setPermissions(python, QFile::permissions(python) | QFileDevice::ExeOwner);
    for (const char* file : {"hunyuan/main.py", "mlx/mlx_backend/hi3dgen_pipeline.py", "mlx/mlx_backend/pixal3d_pipeline.py",
                             "pkg/hi3dgen/representations/mesh/cube2mesh.py",
                             "pkg/pixal3d/trainers/flow_matching/mixins/image_conditioned_proj.py"})
        dir.writeFile(file, "");
    dir.makeDir("home/.cache/hy3dgen/tencent/Hunyuan3D-2.1/hunyuan3d-dit-v2-1");
    QProcessEnvironment old;
    old.insert("SCULPTORY_HUNYUAN_REPO", dir.filePath("hunyuan"));
    // Interpreters are given for all three engines, here by variable and otherwise by the ".venv"
    // inside "mlx", so the refusals come from the missing upstream files.
    old.insert("SCULPTORY_HUNYUAN_PYTHON", python);
    for (const char* name : {"SCULPTORY_HI3DGEN_REPO", "SCULPTORY_PIXAL3D_REPO"})
        old.insert(name, dir.filePath("mlx"));
    old.insert("SCULPTORY_STABLE3DGEN", dir.filePath("pkg"));
    old.insert("SCULPTORY_PIXAL3D_PKG", dir.filePath("pkg"));
    for (EngineKind kind : {EngineKind::hunyuan3D, EngineKind::hi3DGen, EngineKind::pixal3D})
        EXPECT_FALSE(ModelRequirements::devEngineAvailable(kind, old, dir.filePath("home")));
}

} // namespace
