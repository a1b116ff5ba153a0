/*
 * Looks up the plug-in's factory function and calls it, turning both a failed lookup and a factory
 * that returns null into a null page with a reason.
 */
#include "ui/utility/windows/WebPage.h"

#include "core/PluginLibrary.h"

namespace sculptory::ui::windows {

std::unique_ptr<WebPage> makeWebPage(QWidget* parent, QString* why)
{
    std::string failure;
    const auto make = core::pluginFunction<MakeWebPage>(SCULPTORY_WEBPAGE_PLUGIN, kMakeWebPageSymbol, &failure);
    std::unique_ptr<WebPage> page(make ? make(parent) : nullptr);
    if (!page && why)
        *why = failure.empty() ? QStringLiteral("the web page plug-in made no page") : QString::fromStdString(failure);
    return page;
}

} // namespace sculptory::ui::windows
