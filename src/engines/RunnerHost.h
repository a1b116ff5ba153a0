#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sculptory::core {
class UserDefaults;
}

namespace sculptory::engines {

// Where an engine computes: on an NVIDIA GPU through CUDA when the driver is there, else on
// the processor.
enum class ComputeDevice { cuda, cpu };

QString toRaw(ComputeDevice device);         // "cuda", "cpu": what the runner receives
QString displayName(ComputeDevice device);   // "CUDA", "CPU": what the user reads
// CUDA when the NVIDIA driver is loaded (/proc/driver/nvidia/version) and a GPU device node
// is there (/dev/nvidia0); below `root` in tests.
ComputeDevice detectComputeDevice(const QString& root = QStringLiteral("/"));

// What the engine runner reads from outside the request and its context: where the runner
// scripts are, the application's own environment (with the developer overrides), the
// machine's memory, two preferences and the installed engine packs. `system()` gives the
// real ones; tests build their own.
struct RunnerHost {
    // The folder holding the runner scripts ("triposr_generate.py", ...).
    QString scriptsFolder;
    // The environment of the application process; engines inherit it.
    QProcessEnvironment environment;
    // Physical memory in whole GiB.
    int physicalMemoryGB = 0;
    ComputeDevice device = ComputeDevice::cpu;
    // Read for "detailedLogging" and "preferHighDetailTexture"; both read as off when absent.
    const core::UserDefaults* defaults = nullptr;
    // The Python of the installed pack of that name, or none.
    std::function<std::optional<QString>(const QString& packName)> packPython;
    // The model-hub cache folder name of the MV-Adapter weights ("models--owner--name"),
    // or none when the catalogue does not name one.
    std::optional<QString> mvAdapterCacheFolder;

    bool preference(const char* key) const;
    // `packPython`, or none when it is not set.
    std::optional<QString> installedPython(const QString& packName) const;

    static RunnerHost system();
    // The runner scripts of this program: scriptsFolderBeside() its own folder.
    static QString defaultScriptsFolder();
    // "<program folder>/../share/sculptory/engines" where an installed program keeps its
    // runner scripts, else "<program folder>/share/sculptory/engines" where the build tree
    // has them; the installed place when neither holds the scripts' shared package.
    static QString scriptsFolderBeside(const QString& programFolder);
};

} // namespace sculptory::engines
