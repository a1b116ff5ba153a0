#pragma once

// Whether Qt WebEngine can start in this process. A web view that cannot start does not fail
// gently: its browser engine ends the whole program, when it runs as root with its sandbox on
// (Chromium refuses that) or when its helper program or its resources are missing. The
// in-app browser asks first and, where no web view can start, the link goes to the desktop's
// browser instead.

#include <QString>
#include <QStringList>

#include <optional>

namespace sculptory::ui::windows::WebViewSupport {

// What decides it, as found in the process.
struct Facts {
    bool runningAsRoot = false;
    // QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox among QTWEBENGINE_CHROMIUM_FLAGS or the
    // program's arguments.
    bool sandboxDisabled = false;
    bool helperFound = true;    // QtWebEngineProcess
    bool resourcesFound = true; // qtwebengine_resources.pak
};

// Why no web view can start, in a sentence for the log; none when one can.
std::optional<QString> obstacle(const Facts& facts);

// Whether `environmentValue` (QTWEBENGINE_DISABLE_SANDBOX), `chromiumFlags`
// (QTWEBENGINE_CHROMIUM_FLAGS) or `arguments` turn the sandbox off.
bool sandboxDisabled(const std::optional<QString>& environmentValue, const QString& chromiumFlags,
                     const QStringList& arguments);

// This process's facts: its effective user, its environment and arguments, and the places
// Qt WebEngine looks for its helper and resources.
Facts currentFacts();

// Whether a web view can start in this process (worked out once; the reason it cannot is
// written to the log the first time).
bool available();

} // namespace sculptory::ui::windows::WebViewSupport
