#pragma once

namespace sculptory::ui {

// The application's one road to quitting, the one the Quit menu item takes: the main window
// is asked to close, and its answer decides (it saves the composer's input as a draft and,
// while a job generates, asks first; when it quits it stops the engine and closes the other
// windows). Without a main window, every window is asked through the application's quit
// event. True when the application is quitting, false when the quit was cancelled.
bool requestApplicationQuit();

} // namespace sculptory::ui
