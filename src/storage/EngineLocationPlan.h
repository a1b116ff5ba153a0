#pragma once

#include <QString>

#include <cstdint>

// Turns the folder a user picked into the engine root to use, and names the problems that
// refuse a destination.
namespace sculptory::storage::EngineLocationPlan {

// The folder created inside a picked folder to hold the engines.
inline constexpr const char* kEnginesFolderName = "Sculptory Engines";

struct Problem {
    enum class Kind { occupied, notEnoughSpace, alreadyThere, insideEngineFolders };

    Kind kind;
    QString path;               // occupied: the engine folder that already holds files
    std::int64_t neededBytes = 0; // notEnoughSpace
    std::int64_t freeBytes = 0;   // notEnoughSpace

    static Problem occupied(const QString& path) { return {Kind::occupied, path}; }
    static Problem notEnoughSpace(std::int64_t needed, std::int64_t free)
    {
        return {Kind::notEnoughSpace, {}, needed, free};
    }
    static Problem alreadyThere() { return {Kind::alreadyThere, {}}; }
    static Problem insideEngineFolders() { return {Kind::insideEngineFolders, {}}; }

    QString message() const;
};

// The workspace folder itself brings the engines back into the workspace; a folder already
// named "Sculptory Engines" is used as it is; any other folder gets one inside it. Touches
// nothing on disk.
QString resolvedRoot(const QString& pickedFolder, const QString& workspaceFolder);

} // namespace sculptory::storage::EngineLocationPlan
