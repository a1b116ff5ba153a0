/*
 * Checks which folders may serve as a workspace and how the paths within a workspace are laid out
 * and stored. The policy tests describe a made-up machine through an Environment value, so they
 * need no real drives or folders. The configuration tests derive the folders from one workspace
 * path, move some of them to a separate engine root, and send the result through JSON and back.
 */
#include "core/WorkspaceConfig.h"
#include "core/WorkspacePathPolicy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace sculptory::core;

namespace {

// A machine with a home folder, two mount roots and three drives: "Studio" says it is
// external, "Internal" says it is internal, and "Silent" cannot tell.
WorkspacePathPolicy testPolicy()
{
    WorkspacePathPolicy::Environment environment;
    // The trailing slash is deliberate: "/home/me" without it must still be recognised as the home
    // folder.
    environment.homePath = "/home/me/";
    environment.mountRoots = {"/media/me", "/mnt"};
    environment.volumeIsInternal = [](const QString& volume) -> std::optional<bool> {
        if (volume == "/media/me/Studio" || volume == "/mnt/Studio")
            return false;
        if (volume == "/media/me/Internal")
            return true;
        return std::nullopt;
    };
    return WorkspacePathPolicy(environment);
}

// The messages are compared word for word, so a change to the policy's wording has to be made here
// as well.
const QString kDotDot = QStringLiteral("The path must not contain \u201C..\u201D.");
const QString kTopLevel = QStringLiteral("The workspace must be a dedicated folder, not a top-level location.");

QString broad(const QString& path)
{
    return QStringLiteral("\u201C") + path + QStringLiteral("\u201D is far too broad to use as a workspace.");
}

QString wholeDrive(const QString& path)
{
    return QStringLiteral("That is the root of the whole drive. Sculptory uses a dedicated folder on it instead (e.g. ")
           + path + QStringLiteral("/Sculptory) so nothing else on the drive is ever touched.");
}

TEST(WorkspacePathPolicy, JudgesFoldersInOrder)
{
    struct Case {
        const char* folder;
        // In order: whether the folder may be used, whether it counts as external, and the reason
        // when it is refused.
        WorkspacePathPolicy::Evaluation expected;
    };
    // A folder directly under a mount root is a whole drive and counts as external even when the
    // drive cannot tell, as with "/mnt/data"; deeper down, such a drive counts as internal. Paths
    // are resolved before they are judged: "/home/me/Documents/../../me" becomes "/home/me" and is
    // refused as too broad, not for its dots. The two-dots message is left for names that still
    // contain them afterwards, such as "My..Work".
    const Case cases[] = {
        {"/media/me/Studio", {false, true, wholeDrive("/media/me/Studio")}},
        {"/media/me/Studio/", {false, true, wholeDrive("/media/me/Studio")}},
        {"/mnt/data", {false, true, wholeDrive("/mnt/data")}},
        {"/media/me/Studio/Workspace", {true, true, std::nullopt}},
        {"/mnt/Studio/Sculptory", {true, true, std::nullopt}},
        {"/media/me/Internal/home/me/Workspace", {true, false, std::nullopt}},
        {"/media/me/Silent/Workspace", {true, false, std::nullopt}},
        {"/home/me", {false, false, broad("/home/me")}},
        {"/home/me/Documents", {true, false, std::nullopt}},
        {"/home/me/Documents/../../me", {false, false, broad("/home/me")}},
        {"/opt", {false, false, kTopLevel}},
        {"/home", {false, false, broad("/home")}},
        {"/", {false, false, broad("/")}},
        {"/tmp", {false, false, broad("/tmp")}},
        {"/media/me", {false, false, broad("/media/me")}},
        {"/media", {false, false, broad("/media")}},
        {"/mnt", {false, false, broad("/mnt")}},
        // Two dots anywhere in the path are refused, inside a name as well.
        {"/media/me/Studio/backup..old/Workspace", {false, false, kDotDot}},
        {"/home/me/My..Work", {false, false, kDotDot}},
        {"/home/me/..hidden", {false, false, kDotDot}},
        {"/home/me/one.dot", {true, false, std::nullopt}},
        {"/srv/sculptory", {true, false, std::nullopt}},
    };
    const WorkspacePathPolicy policy = testPolicy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(policy.evaluate(QString::fromUtf8(c.folder)), c.expected);
    }
}

TEST(WorkspacePathPolicy, UnreadableDriveCountsAsInternal)
{
    // The last field, the question whether a volume is internal, is left empty. The policy has to
    // cope with having nothing to ask and still accept the folder.
    WorkspacePathPolicy::Environment environment{"/home/me", {"/media/me"}, {}};
    EXPECT_EQ(WorkspacePathPolicy(environment).evaluate("/media/me/Studio/Workspace"),
              (WorkspacePathPolicy::Evaluation{true, false, std::nullopt}));
}

TEST(WorkspaceConfig, LayoutAndEngineRoot)
{
    // The "." step and the trailing slash must disappear, or equal folders would compare as
    // different configurations.
    const WorkspaceConfig config("/media/me/Studio/./Workspace/");
    EXPECT_EQ(config.workspacePath, "/media/me/Studio/Workspace");
    EXPECT_EQ(config.modelsPath, "/media/me/Studio/Workspace/Models");
    EXPECT_EQ(config.hfCachePath, "/media/me/Studio/Workspace/HFCache");
    EXPECT_EQ(config.pythonEnvsPath, "/media/me/Studio/Workspace/PythonEnvs");
    EXPECT_EQ(config.outputsPath, "/media/me/Studio/Workspace/Outputs");
    EXPECT_EQ(config.jobsPath, "/media/me/Studio/Workspace/Jobs");
    EXPECT_EQ(config.tempPath, "/media/me/Studio/Workspace/Temp");
    EXPECT_EQ(config.engineRootPath, std::nullopt);

    // Gives a changed copy and leaves the original as it was. Models and the cache move to the new
    // root, while jobs and temporary files stay in the workspace.
    const WorkspaceConfig moved = config.withEngineRoot("/media/me/Fast/Engines");
    EXPECT_EQ(moved.engineRootPath, "/media/me/Fast/Engines");
    EXPECT_EQ(moved.modelsPath, "/media/me/Fast/Engines/Models");
    EXPECT_EQ(moved.hfCachePath, "/media/me/Fast/Engines/HFCache");
    EXPECT_EQ(moved.jobsPath, config.jobsPath);
    EXPECT_EQ(moved.tempPath, config.tempPath);
    EXPECT_NE(moved, config);

    // An engine root that is the workspace itself, once the "/." is cleaned away, means no
    // separate root. The result equals the original, with engineRootPath empty again.
    EXPECT_EQ(moved.withEngineRoot("/media/me/Studio/Workspace/."), config);
    EXPECT_EQ(WorkspaceConfig::engineFolderNames(), (QStringList{"Engines", "Models", "HFCache"}));
}

TEST(WorkspaceConfig, VolumeName)
{
    const QStringList roots{"/media/me", "/mnt"};
    EXPECT_EQ(WorkspaceConfig("/home/me/Workspace").volumeName(roots), std::nullopt);
    EXPECT_EQ(WorkspaceConfig("/media/me/Studio/Workspace").volumeName(roots), "Studio");
    EXPECT_EQ(WorkspaceConfig("/mnt/data/Workspace").volumeName(roots), "data");
    // "/media/meta" begins with the letters of "/media/me" but is not inside it, so roots must be
    // compared by whole folder names.
    EXPECT_EQ(WorkspaceConfig("/media/meta/Workspace").volumeName(roots), std::nullopt);
}

TEST(WorkspaceConfig, JsonRoundTripAndStrictReading)
{
    const WorkspaceConfig config("/srv/Workspace");
    const nlohmann::json json = config.toJson();
    EXPECT_FALSE(json.contains("engineRootPath"));
    // The workspace path and its six folders; an unset engine root is left out, not written as
    // null. Another stored field would change this count.
    EXPECT_EQ(json.size(), 7u);
    EXPECT_EQ(WorkspaceConfig::fromJson(json), config);

    nlohmann::json withNull = json;
    // For the optional engine root, null reads the same as a missing entry, and it is not written
    // back.
    withNull["engineRootPath"] = nullptr;
    EXPECT_EQ(WorkspaceConfig::fromJson(withNull), config);
    EXPECT_FALSE(WorkspaceConfig::fromJson(withNull)->toJson().contains("engineRootPath"));

    const WorkspaceConfig rooted = config.withEngineRoot("/srv/Engines");
    EXPECT_EQ(WorkspaceConfig::fromJson(rooted.toJson()), rooted);

    nlohmann::json wrongKind = json;
    // A value of the wrong kind makes the whole reading fail, even for the optional entry; it is
    // not skipped as if absent.
    wrongKind["engineRootPath"] = 3;
    EXPECT_EQ(WorkspaceConfig::fromJson(wrongKind), std::nullopt);
    nlohmann::json missing = json;
    missing.erase("tempPath");
    EXPECT_EQ(WorkspaceConfig::fromJson(missing), std::nullopt);
    nlohmann::json notString = json;
    // Null is accepted only for the engine root. For a required path it fails just as a missing
    // entry does.
    notString["jobsPath"] = nullptr;
    EXPECT_EQ(WorkspaceConfig::fromJson(notString), std::nullopt);
    EXPECT_EQ(WorkspaceConfig::fromJson(nlohmann::json::array()), std::nullopt);
}

} // namespace
