#pragma once

// Runs the outside programs that check our files (admesh, Python with Open3D or zipfile,
// unzip, Node with the glTF validator) and hands back what they said.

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

} // namespace sculptory::testing
