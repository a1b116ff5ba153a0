#pragma once

// Models made by others, from Debian's assimp-testmodels package (scripts/setup installs it):
// the spider of 18 parts (body, legs, eyes), Wuson the rounded character, the textured box.
// They are read where the package puts them, never copied into the repository.

#include <QFileInfo>
#include <QString>

namespace sculptory::testing {

inline QString outsideModel(const char* relative)
{
    return QStringLiteral("/usr/share/assimp/models/") + QString::fromLatin1(relative);
}

inline QString spiderObj() { return outsideModel("OBJ/spider.obj"); }
inline QString wusonObj() { return outsideModel("OBJ/WusonOBJ.obj"); }
inline QString boxTexturedGlb() { return outsideModel("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"); }

// What to tell the person running the tests when a model is missing.
inline const char* outsideModelsHint() { return "the assimp test models are missing: run scripts/setup"; }

inline bool hasOutsideModel(const QString& path) { return QFileInfo(path).isFile(); }

} // namespace sculptory::testing
