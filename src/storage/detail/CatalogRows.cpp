/*
 * Builds the model catalogue as plain data, one ModelManifest for each engine or helper download.
 * The small functions ahead of the list make the option sets that rows offer, and the lambdas
 * inside catalogRows turn a row's id and file names into an archive description carrying the
 * checksum ModelSources holds for that id. Rows refer to each other by id string: an engine's
 * dependencyIDs name rows whose role is dependency. WeightsSource::of reads a row's kind, id and
 * repoID to choose where its weights come from. The list is built anew at each call, so callers
 * share no state through it.
 */
#include "storage/detail/CatalogRows.h"

#include "storage/ModelSources.h"

// Rows name only the fields they set; every other field keeps its default on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace sculptory::storage::detail {

using core::EngineKind;
using core::LicenseTerritory::Family;
using Choice = ModelOption::Choice;
namespace Sources = ModelSources;

namespace {

// "name.part00" ... for `count` parts.
QStringList numberedParts(const QString& archive, int count)
{
    // The number is padded to at least two digits, so "triposg-geometry.tar.gz" with 4 parts gives
    // .part00, .part01, .part02 and .part03. The names have to match the published files exactly,
    // since nothing here checks that a part exists. A count of zero gives an empty list.
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << archive + QStringLiteral(".part%1").arg(i, 2, 10, QLatin1Char('0'));
    // The parts are in ascending order, the order in which a split file goes back together. Up to
    // 100 parts this is also alphabetical order; at index 100 the number widens to three digits
    // and .part100 would sort before .part11. The largest count used below is 10, which ends at
    // .part09.
    return parts;
}

// Shared by trellisOptions and triposgOptions, so both engines offer the same id and the same two
// values. A change to "texture", "on" or "off" reaches both of them, and code that matches these
// strings has to change with it.
ModelOption textureSwitch()
{
    // The option is filled by position and not by field name, so the order of the members has to
    // follow ModelOption's declaration. The string after the choice list repeats the value of one
    // choice, here "on"; if the two spellings drift apart it names a choice that is not in the
    // list. The two empty braces leave the last members empty.
    return {QStringLiteral("texture"),
            QStringLiteral("Texture"),
            {Choice{QStringLiteral("on"), QStringLiteral("Textured"), QStringLiteral("Full color"), QStringLiteral("paintpalette"), {}},
             Choice{QStringLiteral("off"), QStringLiteral("Geometry only"), QStringLiteral("For 3D printing"),
                    QStringLiteral("cube.transparent"), {}}},
            QStringLiteral("on"),
            {},
            {}};
}

// Used by the stability-sf3d and stability-spar3d rows. It has the same title as textureSwitch but
// a different id, and the ids must stay apart because the values do not mix: one option takes "on"
// or "off", this one a size.
ModelOption textureResolution()
{
    // The values are numbers written as text, so "1024" has to be spelt the same in the choice and
    // in the string after the list. Here the last two members are filled as well, with "2048",
    // again the value of a listed choice, and 24. They go together: each option in this file sets
    // both or leaves both empty.
    return {QStringLiteral("textureResolution"),
            QStringLiteral("Texture"),
            {Choice{QStringLiteral("1024"), QStringLiteral("Standard"), QStringLiteral("1K, faster"),
                    QStringLiteral("square.grid.2x2"), {}},
             Choice{QStringLiteral("2048"), QStringLiteral("High"), QStringLiteral("2K, sharper"),
                    QStringLiteral("square.grid.3x3.fill"), {}}},
            QStringLiteral("1024"),
            QStringLiteral("2048"),
            24};
}

// The set for the microsoft-trellis2-4b row: its own geometry option first, then the shared
// texture switch. The list order is the reverse of triposgOptions, where the switch comes first.
QList<ModelOption> trellisOptions()
{
    // The outer braces are the list and the next pair is its first ModelOption, so a misplaced
    // brace changes which member a value lands in. A Choice ends with a number that may be left
    // empty: it is empty for "standard" and "high", and 96 for "ultra", which is described as
    // meant for big-memory computers. The string after the choices names "standard", a choice
    // without such a number, and the other sets keep to the same pattern.
    return {{QStringLiteral("geometry"),
             QStringLiteral("Geometry"),
             {Choice{QStringLiteral("standard"), QStringLiteral("Standard"), QStringLiteral("Faster"), QStringLiteral("cube"), {}},
              Choice{QStringLiteral("high"), QStringLiteral("High"), QStringLiteral("Crisper, slower"), QStringLiteral("cube.fill"), {}},
              Choice{QStringLiteral("ultra"), QStringLiteral("Ultra"), QStringLiteral("Sharpest, big-memory computers"),
                     QStringLiteral("cube.transparent"), 96}},
             QStringLiteral("standard"),
             {},
             {}},
            textureSwitch()};
}

// The set for the vast-triposg row. The choices differ by their value strings, "25" and "50"; the
// other texts are wording and an icon name, which can be edited without touching the value.
QList<ModelOption> triposgOptions()
{
    // "quality" is also the id used in hi3dgenOptions, but there the values are 768, 1024 and 2048
    // instead of 25 and 50. A quality value therefore makes sense only together with the engine it
    // was chosen for, and must not be carried over from one engine to another.
    return {textureSwitch(),
            {QStringLiteral("quality"),
             QStringLiteral("Quality"),
             {Choice{QStringLiteral("25"), QStringLiteral("Standard"), QStringLiteral("Faster"), QStringLiteral("cube"), {}},
              Choice{QStringLiteral("50"), QStringLiteral("High"), QStringLiteral("Cleaner mesh"), QStringLiteral("cube.fill"), {}}},
             QStringLiteral("25"),
             {},
             {}}};
}

// The set for the stable-x-hi3dgen row, and the only one here in which two choices carry a number
// of their own: "768" has none, "1024" has 48 and "2048" has 64.
QList<ModelOption> hi3dgenOptions()
{
    // The figure 48 appears twice, on the "1024" choice and as the last member, next to the second
    // "1024". Keep the two in step: as they stand, the choice named by the final pair asks for no
    // more than the pair itself does. The same goes for the spelling of "1024", which has to match
    // the choice's value.
    return {{QStringLiteral("quality"),
             QStringLiteral("Quality"),
             {Choice{QStringLiteral("768"), QStringLiteral("Standard"), QStringLiteral("768 normals"), QStringLiteral("cube"), {}},
              Choice{QStringLiteral("1024"), QStringLiteral("High"), QStringLiteral("1024 normals, sharper"),
                     QStringLiteral("cube.fill"), 48},
              Choice{QStringLiteral("2048"), QStringLiteral("Ultra (alpha)"),
                     QStringLiteral("2048 normals, sharpest, very large memory"), QStringLiteral("cube.transparent"), 64}},
             QStringLiteral("768"),
             QStringLiteral("1024"),
             48}};
}

// The set for the tencentarc-pixal3d row, a single option with two choices. Unlike hi3dgenOptions
// it leaves the last two members empty, so "1024" is named only in the choice list and "512" is
// the one value repeated after it.
QList<ModelOption> pixal3dOptions()
{
    // The 64 on the "1024" choice equals the row's recommendedUnifiedMemoryGB, while its
    // minUnifiedMemoryGB is 32. A computer can thus meet the row's minimum and still be below the
    // figure on this choice, which is why the choice carries a number separate from the row's.
    return {{QStringLiteral("detail"),
             QStringLiteral("Detail"),
             {Choice{QStringLiteral("512"), QStringLiteral("Standard"), QStringLiteral("512, faster"), QStringLiteral("cube"), {}},
              Choice{QStringLiteral("1024"), QStringLiteral("High (alpha)"), QStringLiteral("1024, sharper, big-memory computers"),
                     QStringLiteral("cube.transparent"), 64}},
             QStringLiteral("512"),
             {},
             {}}};
}

// The set for the lato2 row, the one row marked developerOnly. The values are vertex counts
// written as text, as the descriptions say, and none of the three choices carries a number of its
// own, so the list itself sets no choice apart from the others.
QList<ModelOption> zovi2Options()
{
    // The string after the list is "4000", the second of the three choices, where the other sets
    // name their first. It refers to a choice by value and not by position: reordering the choices
    // leaves it valid, but changing the value "4000" in the list means changing it here too.
    return {{QStringLiteral("vertices"),
             QStringLiteral("Vertex budget"),
             {Choice{QStringLiteral("2000"), QStringLiteral("Low"), QStringLiteral("2000 vertices, lighter"), QStringLiteral("grid"), {}},
              Choice{QStringLiteral("4000"), QStringLiteral("Standard"), QStringLiteral("4000 vertices"), QStringLiteral("grid"), {}},
              Choice{QStringLiteral("5000"), QStringLiteral("High"), QStringLiteral("5000 vertices, densest"), QStringLiteral("grid"), {}}},
             QStringLiteral("4000"),
             {},
             {}}};
}

// Shared by the stability-sf3d and stability-spar3d rows so that both show the same terms. The
// stabilityai/TripoSR row is under MIT and does not carry it. The string is a namespace-scope
// object that catalogRows reads when it is called, so catalogRows must not be called from another
// source file's static initialiser, where this string may not be constructed yet.
const QString kStabilityNote =
    QStringLiteral("The Stability AI Community License allows commercial use for organizations under 1 million US "
                   "dollars in annual revenue and requires a \"Powered by Stability AI\" attribution. By downloading "
                   "you accept its terms.");

} // namespace

// hubBase goes only into licence page links; repository ids are stored without it. Several fields
// make sense only in groups. The tencent-hunyuan3d-2 row sets fullFeatureMemoryGB to 48 and gives
// two runtime figures, 28 and, for the reduced geometry-only mode described in its note, 10;
// changing the threshold means changing the note, which repeats 48 GB, and the blurb as well. That
// row and vast-triposg share one licenseFamily although their licence texts differ, so whatever is
// decided for the family applies to both. A new row with territory limits needs its family set,
// because licenseNote is only text.
QList<ModelManifest> catalogRows(const QUrl& hubBase)
{
    // No separator is added, so hubBase has to end with a slash: with one,
    // "microsoft/TRELLIS.2-4B" becomes a path below the base, and without one the owner's name
    // would run into the end of the base. The link leads to the page with the licence and plays no
    // part in choosing where weights come from. Photo Scan, SAM 3D Objects, DINOv3 and the CLIP
    // material encoder take their links from ModelSources instead.
    const auto hubPage = [&](const QString& repoID) { return hubBase.toString() + repoID; };
    // `id` has to repeat the id of the row being built. The checksum is looked up by it here,
    // while WeightsSource::of works from row.id, so a mismatch would leave the row with a digest
    // that belongs to another archive. A row whose digest is not valid hex still stays in the
    // catalogue: WeightsSource::of consults the user's settings along with it, then tries the hub
    // mirror, and otherwise reports why there is no source.
    const auto archive = [](const QString& id, const QString& file, qint64 bytes) {
        return ModelInstallKind::archive(file, Sources::archiveSha256(id), bytes);
    };
    // For an archive cut into parts. There is one checksum for the joined archive and one byte
    // count for the whole list, not one for each part: triposg-tex-sd21-base has three parts and
    // the single figure 4792414130. The parts must be listed in joining order, since any other
    // order gives different bytes and so a different checksum. Replacing an archive means updating
    // its part names, byte count and checksum together.
    const auto split = [](const QString& id, const QStringList& parts, qint64 bytes) {
        return ModelInstallKind::splitArchive(parts, Sources::archiveSha256(id), bytes);
    };
    // Takes the same arguments as split but makes a different kind. Rows built with it have a
    // folder name of their own, such as TripoSG or SAM3D, while split and archive rows take theirs
    // from hubCacheFolderName. Choose the helper and installFolderName together, because
    // WeightsSource::of asks the kind, not the folder name, whether a mirror's files go into the
    // hub-cache layout. A list of one is fine: spar3d-clip.tar.gz is not cut into parts, and its
    // folder, spar3d-alpha-clip, is a plain one.
    const auto plain = [](const QString& id, const QStringList& parts, qint64 bytes) {
        return ModelInstallKind::splitArchivePlain(parts, Sources::archiveSha256(id), bytes);
    };
    // These four ids come from ModelSources instead of being written into the rows, so each has
    // one place to change. The SAM row uses this one only as its repoID, because its licence link
    // is a separate URL.
    const QString sam = Sources::samObjectsRepoID();
    // The row that uses this has the id "lato2", the folder LATO2 and parts named lato2-weights,
    // while its display name says ZOVI.2. Search for it by id, and change that id only together
    // with the checksum entry in ModelSources that is looked up by the same string.
    const QString zovi = Sources::zovi2RepoID();
    // Used three times in one row: as the repoID, in the licence link and for the folder name.
    // Holding it in one variable keeps the install folder matched to the repository it is named
    // after.
    const QString mvAdapter = Sources::mvAdapterRepoID();
    // Used in the same three ways by the triposg-tex-sdxl-vae row. That is the one TripoSG texture
    // helper packed as a single archive; the SD 2.1, MV-Adapter and SDXL base rows have three,
    // three and five parts.
    const QString sdxlVae = Sources::sdxlVaeFixRepoID();

    // Named initialisers must follow ModelManifest's declaration order, so a new field goes in its
    // declared place. Engine rows set engineKind; helper rows set role to dependency and leave
    // engineKind alone. sf3d-dinov2-large is named by both stability-sf3d and stability-spar3d, so
    // neither engine is its sole user. The Photo Scan row has no weights and leaves repoID,
    // installFolderName and installMarker unset, yet its kind makes WeightsSource::of answer hub.
    // installMarker is a relative path that has to match the model's real file layout; Pixal3D's
    // is built with hubCacheFolderName because it points into a hub cache nested in that model's
    // folder.
    return {
        {.id = QStringLiteral("apple-object-capture"),
         .name = QStringLiteral("Photo Scan"),
         .license = QStringLiteral("BSD (COLMAP)"),
         .licenseURL = Sources::photogrammetryLicenseURL(),
         .approxSizeGB = 0,
         .minUnifiedMemoryGB = 8,
         .recommendedUnifiedMemoryGB = 16,
         .kind = ModelInstallKind::huggingFaceRepo(),
         .engineKind = EngineKind::objectCapture,
         .blurb = QStringLiteral(
             "COLMAP photogrammetry, installed on this computer. It measures a real object from many photographs "
             "instead of imagining it from one: take 20 to 60 pictures walking all the way around something, and "
             "you get the shape it actually saw, with no hallucinated back. Nothing to download, no model weights, "
             "and it works on the first run. It cannot work from a single picture."),
         .runtimeMemoryGB = 12},
        {.id = QStringLiteral("microsoft-trellis2-4b"),
         .name = QStringLiteral("TRELLIS.2 4B"),
         .repoID = QStringLiteral("microsoft/TRELLIS.2-4B"),
         .license = QStringLiteral("MIT"),
         .licenseURL = hubPage(QStringLiteral("microsoft/TRELLIS.2-4B")),
         .installFolderName = QStringLiteral("TRELLIS2"),
         .approxSizeGB = 16.2,
         .minUnifiedMemoryGB = 24,
         .recommendedUnifiedMemoryGB = 32,
         .kind = ModelInstallKind::huggingFaceRepo(),
         .engineKind = EngineKind::trellis2MLX,
         .dependencyIDs = {QStringLiteral("meta-dinov3-vitl16")},
         .blurb = QStringLiteral("Microsoft's 4-billion-parameter image-to-3D model. It turns a single image into a "
                                 "textured 3D mesh, running entirely on your computer."),
         .options = trellisOptions(),
         .installMarker = QStringLiteral("pipeline.json"),
         .runtimeMemoryGB = 14},
        {.id = QStringLiteral("stability-triposr"),
         .name = QStringLiteral("TripoSR (Fast draft)"),
         .repoID = QStringLiteral("stabilityai/TripoSR"),
         .license = QStringLiteral("MIT"),
         .licenseURL = hubPage(QStringLiteral("stabilityai/TripoSR")),
         .installFolderName = QStringLiteral("TripoSR"),
         .approxSizeGB = 11,
         .minUnifiedMemoryGB = 8,
         .recommendedUnifiedMemoryGB = 16,
         .kind = ModelInstallKind::huggingFaceRepo(),
         .engineKind = EngineKind::tripoSR,
         .dependencyIDs = {QStringLiteral("triposr-dino-vitb16")},
         .blurb = QStringLiteral("A fast image-to-3D model. It trades some fidelity for speed, turning a photo into "
                                 "a textured draft mesh in well under a minute rather than minutes."),
         .installMarker = QStringLiteral("model.ckpt"),
         .runtimeMemoryGB = 5},
        {.id = QStringLiteral("vast-triposg"),
         .name = QStringLiteral("TripoSG (Sharp geometry + texture)"),
         .repoID = QStringLiteral("VAST-AI/TripoSG"),
         .license = QStringLiteral("MIT, with Tencent Hunyuan FlashVDM components"),
         .licenseURL = hubPage(QStringLiteral("VAST-AI/TripoSG")),
         .installFolderName = QStringLiteral("TripoSG"),
         .approxSizeGB = 16,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 32,
         .kind = plain(QStringLiteral("vast-triposg"), numberedParts(QStringLiteral("triposg-geometry.tar.gz"), 4), 7393913941),
         .engineKind = EngineKind::triposG,
         .dependencyIDs = {QStringLiteral("triposg-tex-sd21-base"), QStringLiteral("triposg-tex-mvadapter")},
         .blurb = QStringLiteral(
             "A high-fidelity image-to-3D model, now with texture. It produces the cleanest, sharpest geometry of "
             "any model here, with fine surface detail, then paints it from your photo. Slower than the fast "
             "models, and worth it when you want the best shape."),
         .options = triposgOptions(),
         .installMarker = QStringLiteral("model_index.json"),
         .licenseNote = QStringLiteral(
             "TripoSG's own code is MIT, but its transformer is adapted from Tencent HunyuanDiT and ships under the "
             "Tencent Hunyuan FlashVDM Community License, which does not permit use in the EU, the UK, or South "
             "Korea, and that limit covers the models you generate with it. By downloading you accept its terms."),
         .licenseFamily = Family::hunyuanFlashVDM,
         .runtimeMemoryGB = 12},
        {.id = QStringLiteral("meta-sam-3d-objects"),
         .name = QStringLiteral("SAM 3D Objects (Meta)"),
         .repoID = sam,
         .license = QStringLiteral("SAM License"),
         .licenseURL = Sources::samLicenseURL(),
         .installFolderName = QStringLiteral("SAM3D"),
         .approxSizeGB = 15,
         .minUnifiedMemoryGB = 24,
         .recommendedUnifiedMemoryGB = 32,
         .kind = plain(QStringLiteral("meta-sam-3d-objects"), numberedParts(QStringLiteral("sam3d-weights.tar.gz"), 7), 12785408752),
         .engineKind = EngineKind::sam3DObjects,
         .blurb = QStringLiteral(
             "Meta's SAM 3D Objects, converted to run on your computer. It reconstructs a single masked "
             "object from one photo into a full 3D model, geometry and texture, using the same structured latent "
             "approach as TRELLIS.2. It reuses the object mask Sculptory already makes when it removes the "
             "background."),
         .comingSoon = true,
         .installMarker = QStringLiteral("checkpoints/pipeline.yaml"),
         .licenseNote = QStringLiteral(
             "The SAM License permits commercial use, but requires you to follow Meta's Acceptable Use Policy and "
             "trade control terms (no military, weapons, or sanctioned uses) and to include the license if you "
             "redistribute the weights. Meta's own copy of the model is access gated. By downloading you accept "
             "these terms."),
         .runtimeMemoryGB = 14},
        {.id = QStringLiteral("stepfun-step1x-3d"),
         .name = QStringLiteral("Step1X-3D (Sharp geometry)"),
         .repoID = QStringLiteral("stepfun-ai/Step1X-3D"),
         .license = QStringLiteral("Apache-2.0"),
         .licenseURL = hubPage(QStringLiteral("stepfun-ai/Step1X-3D")),
         .installFolderName = QStringLiteral("Step1X"),
         .approxSizeGB = 8,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 32,
         .kind = plain(QStringLiteral("stepfun-step1x-3d"), numberedParts(QStringLiteral("step1x-weights.tar.gz"), 4), 5760718042),
         .engineKind = EngineKind::step1X,
         .blurb = QStringLiteral(
             "StepFun's Step1X-3D, running on your computer. It turns a single photo into high-fidelity, watertight "
             "geometry with crisp edges, ideal for 3D printing, sculpting, and resin or figurine work. Geometry "
             "only: it ships the sharp shape as GLB and STL, without texture."),
         .installMarker = QStringLiteral("Step1X-3D-Geometry-1300m/model_index.json"),
         .runtimeMemoryGB = 12},
        {.id = QStringLiteral("stable-x-hi3dgen"),
         .name = QStringLiteral("Hi3DGen (Sharp geometry)"),
         .repoID = QStringLiteral("Stable-X/trellis-normal-v0-1"),
         .license = QStringLiteral("MIT"),
         .licenseURL = hubPage(QStringLiteral("Stable-X/trellis-normal-v0-1")),
         .installFolderName = QStringLiteral("Hi3DGen"),
         .approxSizeGB = 5,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 32,
         .kind = plain(QStringLiteral("stable-x-hi3dgen"), numberedParts(QStringLiteral("hi3dgen-weights.tar.gz"), 4), 6214443200),
         .engineKind = EngineKind::hi3DGen,
         .blurb = QStringLiteral(
             "Stable-X's Hi3DGen, running on your computer. It first estimates a surface-normal map of your photo, "
             "then reconstructs the shape from those normals, which recovers crisp edges and fine relief. Geometry "
             "only: it ships the sharp shape as GLB and STL, without texture."),
         .options = hi3dgenOptions(),
         .installMarker = QStringLiteral("trellis-normal-v0-1/pipeline.json"),
         .runtimeMemoryGB = 14},
        {.id = QStringLiteral("tencentarc-pixal3d"),
         .name = QStringLiteral("Pixal3D (Back-projected detail)"),
         .repoID = QStringLiteral("TencentARC/Pixal3D"),
         .license = QStringLiteral("MIT (bundles DINOv3, MoGe-2, NAF)"),
         .licenseURL = hubPage(QStringLiteral("TencentARC/Pixal3D")),
         .installFolderName = QStringLiteral("Pixal3D"),
         .approxSizeGB = 19,
         .minUnifiedMemoryGB = 32,
         .recommendedUnifiedMemoryGB = 64,
         .kind = plain(QStringLiteral("tencentarc-pixal3d"), numberedParts(QStringLiteral("pixal3d-weights.tar.gz"), 10), 18657278719),
         .engineKind = EngineKind::pixal3D,
         .blurb = QStringLiteral(
             "TencentARC's Pixal3D, running on your computer. It estimates the camera from your photo, back-projects "
             "image features onto a 3D grid, and samples the shape with a large flow model, which recovers fine "
             "back-projected detail. Geometry only: it ships the shape as GLB and STL, without texture. A "
             "big-memory model, best on a computer with plenty of memory."),
         .options = pixal3dOptions(),
         .installMarker = QStringLiteral("hfcache/hub/") + Sources::hubCacheFolderName(Sources::moge2Owner() + QStringLiteral("/moge-2-vitl"))
                          + QStringLiteral("/refs/main"),
         .licenseNote = QStringLiteral(
             "Pixal3D bundles Meta's DINOv3 model, provided under the DINOv3 License. It permits commercial use but "
             "its Acceptable Use Policy prohibits military, weapons, and ITAR-controlled uses, and requires "
             "compliance with trade-control laws. By downloading you accept those terms."),
         .runtimeMemoryGB = 24},
        {.id = QStringLiteral("lato2"),
         .name = QStringLiteral("ZOVI.2 (Artist topology)"),
         .repoID = zovi,
         .license = QStringLiteral("MIT"),
         .licenseURL = hubPage(zovi),
         .installFolderName = QStringLiteral("LATO2"),
         .approxSizeGB = 11,
         .minUnifiedMemoryGB = 48,
         .recommendedUnifiedMemoryGB = 64,
         .kind = plain(QStringLiteral("lato2"), numberedParts(QStringLiteral("lato2-weights.tar.gz"), 5), 7631510523),
         .engineKind = EngineKind::lato2,
         .blurb = QStringLiteral(
             "ZOVI.2, running on your computer. Unlike the dense marching-cubes engines, it generates artist-style "
             "topology with a vertex budget you choose: the sparse-structure stage reads your photo into a coarse "
             "3D scaffold, then LATO places vertices and decodes their connectivity into a clean, low-poly-friendly "
             "mesh. Geometry only, ideal when you want editable, retopo-ready shapes. A big-memory model, validated "
             "on computers with plenty of memory."),
         .options = zovi2Options(),
         .developerOnly = true,
         .installMarker = QStringLiteral("ckpt/tflow.pt"),
         .runtimeMemoryGB = 40},
        {.id = QStringLiteral("triposg-tex-sd21-base"),
         .name = QStringLiteral("SD 2.1 texture model"),
         .repoID = QStringLiteral("LanguageMachines/stable-diffusion-2-1-base"),
         .license = QStringLiteral("CreativeML OpenRAIL++-M"),
         .licenseURL = hubPage(QStringLiteral("LanguageMachines/stable-diffusion-2-1-base")),
         .installFolderName = Sources::hubCacheFolderName(QStringLiteral("LanguageMachines/stable-diffusion-2-1-base")),
         .approxSizeGB = 4.5,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 16,
         .kind = split(QStringLiteral("triposg-tex-sd21-base"), numberedParts(QStringLiteral("triposg-tex-sd21-base.tar.gz"), 3), 4792414130),
         .role = ModelRole::dependency,
         .blurb = QStringLiteral("The SD 2.1 diffusion model that paints TripoSG's geometry from your photo. It "
                                 "installs and removes together with TripoSG."),
         .installMarker = QStringLiteral("model_index.json"),
         .runtimeMemoryGB = 12},
        {.id = QStringLiteral("triposg-tex-mvadapter"),
         .name = QStringLiteral("MV-Adapter (multi-view)"),
         .repoID = mvAdapter,
         .license = QStringLiteral("Apache 2.0"),
         .licenseURL = hubPage(mvAdapter),
         .installFolderName = Sources::hubCacheFolderName(mvAdapter),
         .approxSizeGB = 3.7,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 16,
         .kind = split(QStringLiteral("triposg-tex-mvadapter"), numberedParts(QStringLiteral("triposg-tex-mvadapter.tar.gz"), 3), 4000771575),
         .role = ModelRole::dependency,
         .blurb = QStringLiteral("The adapter that makes the diffusion model paint six consistent views of your "
                                 "object so they bake into one clean texture. Installs with TripoSG."),
         .installMarker = QStringLiteral("mvadapter_ig2mv_sdxl.safetensors"),
         .runtimeMemoryGB = 12},
        {.id = QStringLiteral("triposg-tex-sdxl-base"),
         .name = QStringLiteral("SDXL texture model (high detail)"),
         .repoID = QStringLiteral("stabilityai/stable-diffusion-xl-base-1.0"),
         .license = QStringLiteral("CreativeML OpenRAIL++-M"),
         .licenseURL = hubPage(QStringLiteral("stabilityai/stable-diffusion-xl-base-1.0")),
         .installFolderName = Sources::hubCacheFolderName(QStringLiteral("stabilityai/stable-diffusion-xl-base-1.0")),
         .approxSizeGB = 7.6,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 16,
         .kind = split(QStringLiteral("triposg-tex-sdxl-base"), numberedParts(QStringLiteral("triposg-tex-sdxl-base.tar.gz"), 5), 8162864590),
         .role = ModelRole::dependency,
         .blurb = QStringLiteral(
             "The higher-resolution SDXL texture model. It installs only on computers with 48 GB or more, where "
             "TripoSG uses it for its sharpest texture; smaller computers use the faster SD 2.1 model instead."),
         .installMarker = QStringLiteral("model_index.json"),
         .runtimeMemoryGB = 12},
        {.id = QStringLiteral("triposg-tex-sdxl-vae"),
         .name = QStringLiteral("SDXL texture color-decoder"),
         .repoID = sdxlVae,
         .license = QStringLiteral("MIT"),
         .licenseURL = hubPage(sdxlVae),
         .installFolderName = Sources::hubCacheFolderName(sdxlVae),
         .approxSizeGB = 0.3,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 16,
         .kind = archive(QStringLiteral("triposg-tex-sdxl-vae"), QStringLiteral("triposg-tex-sdxl-vae.tar.gz"), 310845726),
         .role = ModelRole::dependency,
         .blurb = QStringLiteral("A small color-decoder fix the SDXL texture model needs to run in half precision. "
                                 "Installs with the SDXL texture model on 48 GB+ computers."),
         .installMarker = QStringLiteral("config.json"),
         .runtimeMemoryGB = 12},
        {.id = QStringLiteral("triposr-dino-vitb16"),
         .name = QStringLiteral("DINO image conditioner"),
         .repoID = QStringLiteral("facebook/dino-vitb16"),
         .license = QStringLiteral("Apache 2.0"),
         .licenseURL = hubPage(QStringLiteral("facebook/dino-vitb16")),
         .installFolderName = Sources::hubCacheFolderName(QStringLiteral("facebook/dino-vitb16")),
         .approxSizeGB = 0.001,
         .minUnifiedMemoryGB = 8,
         .recommendedUnifiedMemoryGB = 16,
         .kind = archive(QStringLiteral("triposr-dino-vitb16"), QStringLiteral("triposr-dino-vitb16.tar.gz"), 521),
         .role = ModelRole::dependency,
         .blurb = QStringLiteral("The tiny DINO architecture config TripoSR's image tokenizer needs. It installs "
                                 "and removes together with TripoSR."),
         .installMarker = QStringLiteral("config.json"),
         .runtimeMemoryGB = 12},
        {.id = QStringLiteral("tencent-hunyuan3d-2"),
         .name = QStringLiteral("Hunyuan3D-2 (High detail)"),
         .repoID = QStringLiteral("tencent/Hunyuan3D-2.1"),
         .license = QStringLiteral("Tencent Hunyuan Community License"),
         .licenseURL = hubPage(QStringLiteral("tencent/Hunyuan3D-2.1")),
         .installFolderName = QStringLiteral("Hunyuan3D"),
         .approxSizeGB = 15,
         .minUnifiedMemoryGB = 24,
         .recommendedUnifiedMemoryGB = 32,
         .kind = ModelInstallKind::huggingFaceRepo(),
         .engineKind = EngineKind::hunyuan3D,
         .blurb = QStringLiteral(
             "Tencent's high-detail image-to-3D model. Higher fidelity than TRELLIS.2 for many subjects. Its "
             "texturing pipeline is memory-heavy: on a computer with 48 GB or more you get a fully textured model, "
             "and below that you get its (excellent) geometry without texture."),
         .comingSoon = true,
         .installMarker = QStringLiteral("hunyuan3d-dit-v2-1/model.fp16.ckpt"), // the file its shape loader reads
         .licenseNote = QStringLiteral("The Tencent Hunyuan Community License restricts use in the EU, the UK, and "
                                       "South Korea. By downloading you accept its terms."),
         .licenseFamily = Family::hunyuanFlashVDM,
         .fullFeatureMemoryGB = 48,
         .reducedFeatureNote = QStringLiteral("You will get Hunyuan's geometry only. Its texturing needs 48 GB of memory."),
         .runtimeMemoryGB = 28,
         .reducedRuntimeMemoryGB = 10},
        {.id = QStringLiteral("stability-sf3d"),
         .name = QStringLiteral("Stable Fast 3D"),
         .repoID = QStringLiteral("stabilityai/stable-fast-3d"),
         .license = QStringLiteral("Stability AI Community License"),
         .licenseURL = hubPage(QStringLiteral("stabilityai/stable-fast-3d")),
         .installFolderName = Sources::hubCacheFolderName(QStringLiteral("stabilityai/stable-fast-3d")),
         .approxSizeGB = 13,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 24,
         .kind = split(QStringLiteral("stability-sf3d"), numberedParts(QStringLiteral("sf3d-weights.tar.gz"), 2), 3733869516),
         .engineKind = EngineKind::sf3d,
         .dependencyIDs = {QStringLiteral("sf3d-dinov2-large"), QStringLiteral("sf3d-clip-vit-b32")},
         .blurb = QStringLiteral("Stability AI's fast image-to-3D model. It produces a UV-unwrapped, textured mesh in "
                                 "seconds, running on your computer, and fits comfortably in memory."),
         .options = {textureResolution()},
         .installMarker = QStringLiteral("model.safetensors"),
         .licenseNote = kStabilityNote,
         .runtimeMemoryGB = 10},
        {.id = QStringLiteral("sf3d-dinov2-large"),
         .name = QStringLiteral("DINOv2 image conditioner"),
         .repoID = QStringLiteral("facebook/dinov2-large"),
         .license = QStringLiteral("Apache 2.0"),
         .licenseURL = hubPage(QStringLiteral("facebook/dinov2-large")),
         .installFolderName = Sources::hubCacheFolderName(QStringLiteral("facebook/dinov2-large")),
         .approxSizeGB = 1.1,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 24,
         .kind = archive(QStringLiteral("sf3d-dinov2-large"), QStringLiteral("sf3d-dinov2-large.tar.gz"), 1130609664),
         .role = ModelRole::dependency,
         .blurb = QStringLiteral("Meta's image feature extractor. Stable Fast 3D uses it to read your input image. "
                                 "It installs and removes together with Stable Fast 3D."),
         .installMarker = QStringLiteral("model.safetensors"),
         .runtimeMemoryGB = 12},
        {.id = QStringLiteral("sf3d-clip-vit-b32"),
         .name = QStringLiteral("CLIP image encoder"),
         .repoID = QStringLiteral("laion/CLIP-ViT-B-32-laion2B-s34B-b79K"),
         .license = QStringLiteral("MIT"),
         .licenseURL = hubPage(QStringLiteral("laion/CLIP-ViT-B-32-laion2B-s34B-b79K")),
         .installFolderName = Sources::hubCacheFolderName(QStringLiteral("laion/CLIP-ViT-B-32-laion2B-s34B-b79K")),
         .approxSizeGB = 0.55,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 24,
         .kind = archive(QStringLiteral("sf3d-clip-vit-b32"), QStringLiteral("sf3d-clip-vit-b32.tar.gz"), 561647469),
         .role = ModelRole::dependency,
         .blurb = QStringLiteral("An open CLIP image encoder. Stable Fast 3D uses it as part of reading your input "
                                 "image. It installs and removes together with Stable Fast 3D."),
         .installMarker = QStringLiteral("open_clip_pytorch_model.bin"),
         .runtimeMemoryGB = 12},
        {.id = QStringLiteral("stability-spar3d"),
         .name = QStringLiteral("Stable Point-Aware 3D"),
         .repoID = QStringLiteral("stabilityai/stable-point-aware-3d"),
         .license = QStringLiteral("Stability AI Community License"),
         .licenseURL = hubPage(QStringLiteral("stabilityai/stable-point-aware-3d")),
         .installFolderName = QStringLiteral("SPAR3D"),
         .approxSizeGB = 17,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 24,
         .kind = plain(QStringLiteral("stability-spar3d"),
                       {QStringLiteral("spar3d-model.tar.gz.partaa"), QStringLiteral("spar3d-model.tar.gz.partab"),
                        QStringLiteral("spar3d-model.tar.gz.partac"), QStringLiteral("spar3d-model.tar.gz.partad")},
                       6792565806),
         .engineKind = EngineKind::spar3d,
         .dependencyIDs = {QStringLiteral("sf3d-dinov2-large"), QStringLiteral("spar3d-clip-vitl14-336")},
         .blurb = QStringLiteral(
             "Stability AI's point-aware image-to-3D model. It produces a UV-unwrapped, textured mesh plus an "
             "editable point cloud, and reconstructs unseen back surfaces more faithfully than the fast draft "
             "models. Runs on your computer."),
         .options = {textureResolution()},
         .installMarker = QStringLiteral("model.safetensors"),
         .licenseNote = kStabilityNote,
         .runtimeMemoryGB = 14},
        {.id = QStringLiteral("spar3d-clip-vitl14-336"),
         .name = QStringLiteral("CLIP material encoder"),
         .repoID = QStringLiteral("openai/clip-vit-large-patch14-336"),
         .license = QStringLiteral("MIT"),
         .licenseURL = Sources::clipModelCardURL(),
         .installFolderName = QStringLiteral("spar3d-alpha-clip"),
         .approxSizeGB = 0.9,
         .minUnifiedMemoryGB = 16,
         .recommendedUnifiedMemoryGB = 24,
         .kind = plain(QStringLiteral("spar3d-clip-vitl14-336"), {QStringLiteral("spar3d-clip.tar.gz")}, 863360121),
         .role = ModelRole::dependency,
         .blurb = QStringLiteral(
             "An OpenAI CLIP image encoder. Stable Point-Aware 3D uses it to estimate surface material from your "
             "photo. It installs and removes together with Stable Point-Aware 3D."),
         .installMarker = QStringLiteral("ViT-L-14-336px.pt"),
         .runtimeMemoryGB = 12},
        {.id = QStringLiteral("meta-dinov3-vitl16"),
         .name = QStringLiteral("DINOv3 image conditioner"),
         .repoID = QStringLiteral("facebook/dinov3-vitl16-pretrain-lvd1689m"),
         .license = QStringLiteral("DINOv3 License (Built with DINOv3)"),
         .licenseURL = Sources::dinov3LicenseURL(),
         .installFolderName = Sources::hubCacheFolderName(QStringLiteral("facebook/dinov3-vitl16-pretrain-lvd1689m")),
         .approxSizeGB = 1.1,
         .minUnifiedMemoryGB = 24,
         .recommendedUnifiedMemoryGB = 32,
         .kind = archive(QStringLiteral("meta-dinov3-vitl16"), QStringLiteral("dinov3-vitl16.tar.gz"), 1129400698),
         .role = ModelRole::dependency,
         .blurb = QStringLiteral("Meta's image feature extractor. TRELLIS.2 uses it to read your input image. It "
                                 "installs and removes together with TRELLIS.2."),
         .installMarker = QStringLiteral("model.safetensors"),
         .runtimeMemoryGB = 12},
    };
}

} // namespace sculptory::storage::detail
