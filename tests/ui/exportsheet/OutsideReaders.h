/*
 * Hands exported files to independent readers and reduces each verdict to a plain value a test can
 * compare. The functions share no state and can be called in any order. Two start a command-line
 * program and pick the answer out of its text output, while the 3MF one calls its library
 * in-process. Failure comes back in the result too: as a complaint string, as -1, or as a map
 * without entries.
 */
#pragma once

// What outside readers say about the files an export from the sheet wrote: the Khronos glTF
// validator (GLB), admesh (STL), lib3mf (3MF) and three.js's loaders (OBJ, PLY, USDZ, STL).

#include "export/ExternalTools.h"
#include "support/TestPaths.h"

#include <nlohmann/json.hpp>

#include <Model/COM/NMR_DLLInterfaces.h>

#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace sculptory::testing {

// admesh's complaints about an STL: every statistic that should be 0 and is not.
inline QStringList admeshComplaints(const QString& path)
{
    const ToolRun run = runTool(QStringLiteral("admesh"), {path});
    // A failed run yields a single entry carrying the tool's output, so an empty list means the
    // run succeeded and all ten labels were found.
    if (run.exitCode != 0)
        return {QStringLiteral("admesh failed: ") + run.output};
    QStringList complaints;
    for (const char* label : {"Facets with 1 disconnected edge", "Facets with 2 disconnected edges",
                              "Facets with 3 disconnected edges", "Total disconnected facets", "Degenerate facets",
                              "Edges fixed", "Facets removed", "Facets added", "Facets reversed", "Backwards edges"}) {
        // Captures the first number after the label's colon; later numbers on the same line are
        // ignored.
        const auto match = QRegularExpression(QRegularExpression::escape(QString::fromLatin1(label)) + QStringLiteral(R"(\s*:\s*(\d+))"))
                               .match(run.output);
        // A label absent from the output counts as a complaint, shown with "?", so a change in
        // wording can't pass as zero. "Edges fixed : 3" becomes "Edges fixed: 3".
        if (!match.hasMatch() || match.captured(1).toInt() != 0)
            complaints << QString::fromLatin1(label) + QStringLiteral(": ") + (match.hasMatch() ? match.captured(1) : QStringLiteral("?"));
    }
    return complaints;
}

// The triangles of the first mesh object lib3mf reads from a 3MF package; -1 when it fails.
inline long lib3mfTriangles(const QString& path)
{
    using namespace NMR;
    PLib3MFModel* document = nullptr;
    if (lib3mf_createmodel(&document) != LIB3MF_OK)
        return -1;
    // Stays -1 unless every step below succeeds, including when the package has no mesh object; a
    // mesh without triangles gives 0.
    long triangles = -1;
    PLib3MFModelReader* reader = nullptr;
    if (lib3mf_model_queryreader(document, "3mf", &reader) == LIB3MF_OK
        && lib3mf_reader_readfromfileutf8(reader, path.toUtf8().constData()) == LIB3MF_OK) {
        PLib3MFModelResourceIterator* meshes = nullptr;
        BOOL hasMesh = false;
        // The iterator starts before the first object, so it has to move once before getcurrent.
        // Later objects aren't added: two meshes of 12 triangles give 12.
        if (lib3mf_model_getmeshobjects(document, &meshes) == LIB3MF_OK
            && lib3mf_resourceiterator_movenext(meshes, &hasMesh) == LIB3MF_OK && hasMesh) {
            PLib3MFModelResource* mesh = nullptr;
            DWORD count = 0;
            if (lib3mf_resourceiterator_getcurrent(meshes, &mesh) == LIB3MF_OK
                && lib3mf_meshobject_gettrianglecount(mesh, &count) == LIB3MF_OK)
                triangles = long(count);
        }
    }
    lib3mf_release(document);
    return triangles;
}

// The triangle count three.js's loader finds in each file (by extension: obj, ply, stl,
// usdz); -1 for a file it could not read. One Node run for all files.
inline QMap<QString, long> threeJsTriangles(const QStringList& paths)
{
    QMap<QString, long> counts;
    // Without Node the map is empty, which callers can tell apart from -1 for an unreadable file.
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return counts;
    // Three vertices or indices make a triangle, so 36 indices count as 12. The buffer is sliced
    // because a Node Buffer may be a view into a larger ArrayBuffer.
    const QString script = QStringLiteral(R"(
import { readFileSync } from 'node:fs';
import { OBJLoader } from 'three/examples/jsm/loaders/OBJLoader.js';
import { PLYLoader } from 'three/examples/jsm/loaders/PLYLoader.js';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { USDLoader } from 'three/examples/jsm/loaders/USDLoader.js';
// Node has no DOM: texture images never load, which leaves the geometry untouched.
globalThis.document = { createElementNS: () => ({ addEventListener() {}, removeEventListener() {}, style: {} }) };
const out = {};
const count = (g) => (g.index ? g.index.count : g.attributes.position.count) / 3;
for (const path of process.argv.slice(1)) {
  try {
    const bytes = readFileSync(path);
    const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    let triangles = 0;
    if (path.endsWith('.obj')) {
      new OBJLoader().parse(bytes.toString('utf8')).traverse((o) => { if (o.isMesh) triangles += count(o.geometry); });
    } else if (path.endsWith('.ply')) {
      triangles = count(new PLYLoader().parse(buffer));
    } else if (path.endsWith('.stl')) {
      triangles = count(new STLLoader().parse(buffer));
    } else {
      new USDLoader().parse(buffer).traverse((o) => { if (o.isMesh) triangles += count(o.geometry); });
    }
    out[path] = triangles;
  } catch (e) {
    out[path] = -1;
  }
}
console.log(JSON.stringify(out));
)");
    QProcess node;
    // Modules imported by inline code resolve from the working directory, so three must be
    // resolvable from here.
    node.setWorkingDirectory(sourcePath(QStringLiteral("tests/tools")));
    // With -e there is no script path in argv, so the files begin at index 1.
    node.start(QStringLiteral("node"), QStringList{QStringLiteral("--input-type=module"), QStringLiteral("-e"), script} + paths);
    if (!node.waitForFinished(90000))
        return counts;
    // Only the last line is the result, since loaders may log before it. Trimming drops the final
    // newline, which would otherwise leave an empty last piece.
    const QByteArray last = node.readAllStandardOutput().trimmed().split('\n').last();
    // With exceptions off, malformed or empty output gives a discarded value, which is not an
    // object.
    const auto json = nlohmann::json::parse(last.toStdString(), nullptr, false);
    if (!json.is_object())
        return counts;
    // JSON writes NaN as null, so a count that isn't a number becomes -1.
    for (auto it = json.begin(); it != json.end(); ++it)
        counts.insert(QString::fromStdString(it.key()), it.value().is_number() ? it.value().get<long>() : -1);
    return counts;
}

} // namespace sculptory::testing
