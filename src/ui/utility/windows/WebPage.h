#pragma once

// A web page view made by the web page plug-in (src/ui/webpage/). Qt WebEngine, with the
// Chromium libraries and the OpenGL context it sets up, is loaded into the program when the
// first page is shown rather than at every start; this header names none of its types.

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace sculptory::ui::windows {

class WebPage {
public:
    // A navigation the page is about to make.
    struct Navigation {
        QUrl url;
        bool linkClicked = false; // the user followed a link
        bool mainFrame = true;
    };

    virtual ~WebPage() = default;

    // The view, to be placed in a layout; it goes with the page.
    virtual QWidget* view() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void stop() = 0;

    // Set by the page's user; called on the GUI thread. Whether the page follows a
    // navigation (it does when unset).
    std::function<bool(const Navigation&)> acceptNavigation;
    // A link that asks for a window of its own, with the address it leads to.
    std::function<void(const QUrl&)> newWindowRequested;
    std::function<void(bool ok)> loadFinished;
};

// The plug-in's one entry, found by this name: a page whose view has `parent`; nothing if
// the page cannot be made.
using MakeWebPage = WebPage* (*)(QWidget* parent);
inline constexpr char kMakeWebPageSymbol[] = "sculptoryMakeWebPage";

// A page from the plug-in, loaded on the first call; null when the plug-in cannot be loaded,
// with the reason in `why`.
std::unique_ptr<WebPage> makeWebPage(QWidget* parent, QString* why = nullptr);

} // namespace sculptory::ui::windows
