// What the main window keeps between runs: its controls (by naming convention), its
// placement, the splitters, the output template, the current tab and the two batch folders.
#pragma once

class QWidget;

namespace zk {

class ConfigStore;

// Run when the window is asked to close, before it closes.
void SaveMainWindow(ConfigStore& store, QWidget* window);
// Run by the window's created event, before any run may start. Values the window cannot
// show (a splitter beyond the window, a tab that does not exist) are brought into range.
void RestoreMainWindow(ConfigStore& store, QWidget* window);

}  // namespace zk
