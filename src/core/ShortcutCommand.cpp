/*
 * Holds the catalogue of keyboard shortcuts: a table of commands with their default bindings, and
 * a separate list of fixed keys that have no command value. Lookups by command go through rowOf(),
 * which indexes the table by enumeration value, while shortcutCommandFromRaw() scans it for the id
 * text. The default binding is built afresh from the row on each call, so callers cannot change
 * the table through it.
 */
#include "core/ShortcutCommand.h"

#include "core/RawValue.h"

namespace sculptory::core {

namespace {

constexpr int kCtrl = ShortcutModifiers::kCtrl;
// Modifiers are bit flags joined with OR; 0 in a row means the key is pressed alone.
constexpr int kCtrlShift = ShortcutModifiers::kCtrl | ShortcutModifiers::kShift;

// One command's constant data. `id` is the exact text that toRaw() gives and
// shortcutCommandFromRaw() looks for, so changing it breaks text saved earlier, while `title` can
// be reworded freely.
struct CommandRow {
    ShortcutCommand command;
    const char* id;
    const char* title;
    ShortcutSection section;
    int modifiers;
    const char* key;
};

// A new command needs its row at the position of its enumeration value, and the 15 raised to
// match: too many rows do not compile, but too few leave a zeroed row at the end. The id of
// exportModel is "export", a C++ keyword that could not name an enumerator.
constexpr std::array<CommandRow, 15> kCommands{{
    {ShortcutCommand::newGeneration, "newGeneration", "New generation", ShortcutSection::project, kCtrl, "n"},
    {ShortcutCommand::openImage, "openImage", "Open image", ShortcutSection::project, kCtrl, "o"},
    {ShortcutCommand::toggleLibrary, "toggleLibrary", "Show the Library", ShortcutSection::anywhere, kCtrlShift, "l"},
    {ShortcutCommand::toggleConsole, "toggleConsole", "Show the console", ShortcutSection::anywhere, kCtrlShift, "y"},
    {ShortcutCommand::activityWindow, "activityWindow", "Show the Activity window", ShortcutSection::anywhere,
     kCtrlShift, "a"},
    {ShortcutCommand::undoStroke, "undoStroke", "Undo a cutout stroke", ShortcutSection::cutout, kCtrl, "z"},
    {ShortcutCommand::redoStroke, "redoStroke", "Redo a cutout stroke", ShortcutSection::cutout, kCtrlShift, "z"},
    {ShortcutCommand::playPause, "playPause", "Play or pause the turntable", ShortcutSection::viewport, 0, "space"},
    {ShortcutCommand::searchLibrary, "searchLibrary", "Search projects", ShortcutSection::anywhere, kCtrl, "f"},
    {ShortcutCommand::showSourceStage, "showSourceStage", "Show the Source stage", ShortcutSection::project, kCtrl,
     "1"},
    {ShortcutCommand::showGenerateStage, "showGenerateStage", "Show the Generate stage", ShortcutSection::project,
     kCtrl, "2"},
    {ShortcutCommand::showModelStage, "showModelStage", "Show the Model stage", ShortcutSection::project, kCtrl, "3"},
    {ShortcutCommand::generate, "generate", "Generate 3D model", ShortcutSection::project, kCtrl, "return"},
    {ShortcutCommand::exportModel, "export", "Export", ShortcutSection::project, kCtrl, "e"},
    {ShortcutCommand::showInfo, "showInfo", "Show Info", ShortcutSection::project, kCtrl, "i"},
}};

// `command` must be one of the values in the table, as the index is not checked. The reference
// points into constant data and stays valid.
const CommandRow& rowOf(ShortcutCommand command)
{
    // The table is in enumeration order.
    return kCommands[static_cast<std::size_t>(command)];
}

// Searched by value rather than by position, so the order of these rows is free. A section without
// a row would turn into an empty string.
constexpr RawValueTable<ShortcutSection, 4> kSectionRaw{{
    {ShortcutSection::project, "Project"},
    {ShortcutSection::viewport, "Viewport"},
    {ShortcutSection::cutout, "Cutout"},
    {ShortcutSection::anywhere, "Anywhere"},
}};

} // namespace

QString toRaw(ShortcutSection section) { return rawValueOf(kSectionRaw, section); }

QString toRaw(ShortcutCommand command) { return QString::fromLatin1(rowOf(command).id); }

std::optional<ShortcutCommand> shortcutCommandFromRaw(QStringView id)
{
    // The comparison is exact and case-sensitive: "export" gives exportModel, while "Export" and
    // "exportModel" give none.
    for (const CommandRow& row : kCommands) {
        if (id == QLatin1StringView(row.id))
            return row.command;
    }
    return std::nullopt;
}

QString title(ShortcutCommand command) { return QString::fromUtf8(rowOf(command).title); }

ShortcutSection section(ShortcutCommand command) { return rowOf(command).section; }

KeyBinding defaultBinding(ShortcutCommand command)
{
    // undoStroke and redoStroke both have the key "z", so a binding is only distinct together with
    // its modifiers: Ctrl for the first, Ctrl and Shift for the second.
    const CommandRow& row = rowOf(command);
    return KeyBinding{QString::fromLatin1(row.key), ShortcutModifiers{row.modifiers}};
}

const QList<FixedShortcut>& FixedShortcut::all()
{
    static const QList<FixedShortcut> shortcuts{
        {QStringLiteral("Frame model"), {QStringLiteral("F")}, ShortcutSection::viewport},
        {QStringLiteral("Front \u00B7 Side \u00B7 Back \u00B7 \u00BE"),
         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")},
         ShortcutSection::viewport},
        {QStringLiteral("Spin"), {QStringLiteral("S")}, ShortcutSection::viewport},
        {QStringLiteral("Hold to compare with original"), {QStringLiteral("Space")}, ShortcutSection::viewport},
        {QStringLiteral("Keep brush"), {QStringLiteral("K")}, ShortcutSection::cutout},
        {QStringLiteral("Remove brush"), {QStringLiteral("R")}, ShortcutSection::cutout},
        {QStringLiteral("Selection tool"), {QStringLiteral("S")}, ShortcutSection::cutout},
        {QStringLiteral("Lasso tool"), {QStringLiteral("L")}, ShortcutSection::cutout},
        {QStringLiteral("Smaller \u00B7 larger brush"), {QStringLiteral("["), QStringLiteral("]")},
         ShortcutSection::cutout},
        {QStringLiteral("Close a sheet or popover"), {QStringLiteral("Esc")}, ShortcutSection::anywhere},
    };
    return shortcuts;
}

} // namespace sculptory::core
