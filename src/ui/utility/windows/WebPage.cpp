#include "ui/utility/windows/WebPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace sculptory::ui::windows {

namespace {

// Where the plug-in may lie: beside the program (the build folder), in the library folder
// of an installed program, and in the build folder the tests run from.
QStringList pluginCandidates()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {programFolder + QStringLiteral("/" SCULPTORY_WEBPAGE_PLUGIN),
            QDir::cleanPath(programFolder + QStringLiteral("/" SCULPTORY_PLUGIN_FOLDER_FROM_PROGRAM "/" SCULPTORY_WEBPAGE_PLUGIN)),
            QStringLiteral(SCULPTORY_BUILD_FOLDER "/" SCULPTORY_WEBPAGE_PLUGIN)};
}

struct Plugin {
    MakeWebPage make = nullptr;
    QString failure;
};

// Loaded once and kept for the rest of the run: pages made from it live in its code.
const Plugin& plugin()
{
    static const Plugin loaded = [] {
        Plugin found;
        for (const QString& path : pluginCandidates()) {
            QLibrary library(path);
            if (!library.load()) {
                if (found.failure.isEmpty())
                    found.failure = library.errorString();
                continue;
            }
            found.make = reinterpret_cast<MakeWebPage>(library.resolve(kMakeWebPageSymbol));
            if (found.make)
                return found;
            found.failure = library.errorString();
        }
        return found;
    }();
    return loaded;
}

} // namespace

std::unique_ptr<WebPage> makeWebPage(QWidget* parent, QString* why)
{
    const Plugin& loaded = plugin();
    std::unique_ptr<WebPage> page(loaded.make ? loaded.make(parent) : nullptr);
    if (!page && why)
        *why = loaded.failure.isEmpty() ? QStringLiteral("the web page plug-in made no page") : loaded.failure;
    return page;
}

} // namespace sculptory::ui::windows
