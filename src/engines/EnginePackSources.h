#pragma once

#include "engines/EnginePackSupply.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace sculptory::engines {

// Where locking and building a pack on this computer fetches from, as its recipe names it:
// shown to the user before anything is fetched.
struct EnginePackSources {
    struct Host {
        QString name;      // "github.com"; "this computer" for local files
        QStringList items; // what comes from there: "Python", "the engine's source", "package index", …
        friend bool operator==(const Host&, const Host&) = default;
    };
    QList<Host> hosts; // in the order the recipe names them
    std::optional<QString> error; // the recipe could not be read: one sentence

    // "github.com: Python, the engine's source" per line, each after a bullet.
    QString describe() const;
};

// Reads the recipe of `plan` with the pack builder's own reader (so it is checked as the lock
// step will check it). Blocking: runs the builder's Python; called off the GUI thread.
EnginePackSources readPackSources(const EnginePackLocalBuild& plan,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace sculptory::engines
