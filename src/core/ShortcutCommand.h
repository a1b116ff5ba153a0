#pragma once

#include "core/KeyBinding.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace sculptory::core {

// The groups of the shortcut list, in list order. The raw value is the header text.
enum class ShortcutSection { project, viewport, cutout, anywhere };

inline constexpr std::array kAllShortcutSections{ShortcutSection::project, ShortcutSection::viewport,
                                                 ShortcutSection::cutout, ShortcutSection::anywhere};

QString toRaw(ShortcutSection section); // "Project", "Viewport", "Cutout", "Anywhere"

// The commands whose key combination the user may change, in the order of every list and
// search over them. The raw value (the case name) is the command's id and its member name
// in the stored overrides.
enum class ShortcutCommand {
    newGeneration,
    openImage,
    toggleLibrary,
    toggleConsole,
    activityWindow,
    undoStroke,
    redoStroke,
    playPause,
    searchLibrary,
    showSourceStage,
    showGenerateStage,
    showModelStage,
    generate,
    exportModel, // id "export"
    showInfo,
};

inline constexpr std::array kAllShortcutCommands{
    ShortcutCommand::newGeneration,     ShortcutCommand::openImage,      ShortcutCommand::toggleLibrary,
    ShortcutCommand::toggleConsole,     ShortcutCommand::activityWindow, ShortcutCommand::undoStroke,
    ShortcutCommand::redoStroke,        ShortcutCommand::playPause,      ShortcutCommand::searchLibrary,
    ShortcutCommand::showSourceStage,   ShortcutCommand::showGenerateStage, ShortcutCommand::showModelStage,
    ShortcutCommand::generate,          ShortcutCommand::exportModel,    ShortcutCommand::showInfo,
};

QString toRaw(ShortcutCommand command);
std::optional<ShortcutCommand> shortcutCommandFromRaw(QStringView id);
QString title(ShortcutCommand command); // "New generation"
ShortcutSection section(ShortcutCommand command);
KeyBinding defaultBinding(ShortcutCommand command);

// A shortcut shown in the list that cannot be changed; its title is also its id.
struct FixedShortcut {
    QString title;
    QStringList keys; // key-cap labels
    ShortcutSection section;

    static const QList<FixedShortcut>& all();
};

} // namespace sculptory::core
