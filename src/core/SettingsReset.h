#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace sculptory::core {

class UserDefaults;

// Returns the preferences to their defaults, keeping what a reset must not take from the
// user: the finished walkthrough, the What's New marker, the crash-report cutoff, the model
// folder, the licence answers and the workspace. The preferences object loads once, so the
// application starts again afterwards.
//
// Order matters: the keys are removed only once quitting is certain (a quit the user cancels
// must leave the settings alone), and the new instance begins only after this one has
// exited, so two instances never run at once:
//   1. the user confirms; the application asks to quit through its normal road;
//   2. when quitting is certain (QCoreApplication::aboutToQuit), it calls
//      removeResettableKeys() and then relaunch();
//   3. the relaunched process, seeing kRelaunchArgument, waits for this process's
//      SingleInstanceLock before it does anything else.
namespace SettingsReset {

// Given to the relaunched process: wait for the previous instance to exit.
inline constexpr const char* kRelaunchArgument = "--after-settings-reset";

// The keys that survive a reset, besides every key beginning with "workspace" or "SU".
const QSet<QString>& keptKeys();

// Every stored key a reset removes, in ascending order. Reads only.
QStringList keysToRemove(const UserDefaults& defaults);

// Removes keysToRemove() with one write. False when the file could not be written.
bool removeResettableKeys(UserDefaults& defaults);

// Starts `executable` again, on its own, with kRelaunchArgument. False when it could not be
// started; the caller quits either way.
bool relaunch(const QString& executable);

} // namespace SettingsReset

} // namespace sculptory::core
