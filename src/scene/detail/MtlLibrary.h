#pragma once

#include "scene/Material.h"
#include "scene/MaterialImage.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <set>
#include <string>

namespace sculptory::scene::detail {

class ModelFolder;

// The materials an OBJ file's material libraries (MTL) define: the diffuse colour ("Kd")
// or texture ("map_Kd"), the emitted colour ("Ke"), a normal map ("norm") and the opacity
// ("d", or "Tr" as its complement). Everything else an MTL file says is skipped. Textures
// are read from the model's folder, each file once however many materials use it; one that
// is missing or outside the folder leaves the material untextured.
class MtlLibrary {
public:
    explicit MtlLibrary(const ModelFolder& folder);

    // Adds the materials of the library file(s) an "mtllib" statement names: the whole
    // statement as one file name first, then each blank-separated word. A file that is not
    // in the model's folder adds nothing. A statement made before is not read again.
    void load(const QString& statement);
    // Adds the materials of one library's text.
    void parse(const QByteArray& text);

    // The material "usemtl name" selects, made once per name; a name no library defines
    // (or none) gets the one default material, light grey as other readers make it.
    MaterialPtr material(const std::string& name);

private:
    struct Entry {
        float diffuse[3] = {0.6f, 0.6f, 0.6f};
        float emission[3] = {0.0f, 0.0f, 0.0f};
        float opacity = 1.0f;
        QString diffuseMap;
        QString normalMap;
    };

    MaterialPtr make(const std::string& name, const Entry& entry);
    MaterialImagePtr image(const QString& file);

    const ModelFolder& m_folder;
    std::map<std::string, Entry> m_entries;
    std::map<std::string, MaterialPtr> m_made;
    std::map<QString, MaterialImagePtr> m_images;
    std::set<QString> m_statementsLoaded;
};

} // namespace sculptory::scene::detail
