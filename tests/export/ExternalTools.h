#pragma once

// Runs the outside programs that check our files (admesh, Python with Open3D or zipfile,
// unzip, Node with the glTF validator) and hands back what they said.

#include "support/TestPaths.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace sculptory::testing {

struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QString output; // standard output and standard error together
};

inline ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    run.started = process.waitForStarted(10000);
    if (!run.started)
        return run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// Runs a Python script given as text with the arguments after it, in the system's Python,
// where the Debian packages (Open3D, NumPy) are installed; a `python3` earlier on the PATH
// may be another installation without them.
inline ToolRun runPython(const QString& script, const QStringList& arguments)
{
    return runTool(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
}

// Errors the Khronos glTF validator finds in a GLB or glTF file: "errors <count>", then one
// line per error; "failed …" when it could not run.
inline QString gltfValidatorErrors(const QString& path)
{
    const ToolRun run = runTool(
        QStringLiteral("node"),
        {QStringLiteral("-e"),
         QStringLiteral(
             "const v = require(process.argv[1]); const fs = require('fs');"
             "v.validateBytes(new Uint8Array(fs.readFileSync(process.argv[2]))).then(r => {"
             "  console.log('errors ' + r.issues.numErrors);"
             "  for (const m of r.issues.messages) if (m.severity === 0) console.log(m.code + ' ' + m.pointer + ' ' + m.message);"
             "}).catch(e => { console.log('failed ' + e); process.exit(1); });"),
         sculptory::testing::sourcePath(QStringLiteral("tests/tools/node_modules/gltf-validator")), path});
    return run.output.trimmed();
}

} // namespace sculptory::testing
