/*
 * Saves the main window's state to a ConfigStore and restores it, key by key. Saving covers the
 * controls under one section, the window placement, the explanation panel's visibility and width,
 * each splitter bar's height under its object name, three labels' tags and the current tab.
 * Restoring reads each value with the control's current value as the default, so a missing key
 * changes nothing. It then clamps the numbers and finally lets the main window fit its splitters.
 */
#include "ui/MainWindowSettings.h"

#include <QTabWidget>

#include <algorithm>

#include "core/ProgramText.h"
#include "settings/ConfigStore.h"
#include "ui/ControlNames.h"
#include "ui/ControlPersistence.h"
#include "ui/Controls.h"
#include "ui/ExplanationPanel.h"
#include "ui/MainWindow.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

// The splitter bars of every tab, under their names.
std::vector<SplitterBar*> SplitterBars(QWidget* window) {
  // Any other widget has no splitters, so both save and restore skip that step for it.
  if (auto* main = qobject_cast<MainWindow*>(window)) return main->splitterBars();
  return {};
}

void RestoreTag(ConfigStore& store, QWidget* window, const char* key, const char* label) {
  QWidget* w = Control<QWidget>(window, label);
  // The label's present tag is the default, so an absent key leaves the label as it is.
  SetTag(w, store.GetText(PT(key), Tag(w)));
}

}  // namespace

void SaveMainWindow(ConfigStore& store, QWidget* window) {
  // One write of the settings file for the whole window.
  struct Batch {
    ConfigStore& store;
    // The destructor ends the batch on every way out of SaveMainWindow, an exception included.
    explicit Batch(ConfigStore& s) : store(s) { store.BeginBatch(); }
    ~Batch() { store.EndBatch(); }
  } batch(store);
  PersistControls(store, window, false, PT("主界面"));
  SaveWindowPlacement(store, window, {});
  if (const auto* panel = window->findChild<ExplanationPanel*>()) {
    store.SetBool(PT("解释面板"), panel->wanted());
    store.SetNumber(PT("解释宽度"), panel->panelWidth());
  }
  for (SplitterBar* bar : SplitterBars(window)) store.SetNumber(FromQString(bar->objectName()), bar->y());
  store.SetText(PT("复制表达式"), Tag(Control<QWidget>(window, ctl::标签19)));
  store.SetNumber(PT("当前栏目"), Control<QTabWidget>(window, ctl::选择夹)->currentIndex());
  store.SetText(PT("提取路径"), Tag(Control<QWidget>(window, ctl::标签批量提取)));
  store.SetText(PT("替换路径"), Tag(Control<QWidget>(window, ctl::标签批量替换)));
}

void RestoreMainWindow(ConfigStore& store, QWidget* window) {
  PersistControls(store, window, true, PT("主界面"));
  RestoreWindowPlacement(store, window, {});
  if (auto* panel = window->findChild<ExplanationPanel*>()) {
    panel->setPanelWidth(TruncatedNumber(store.GetNumber(PT("解释宽度"), panel->panelWidth())));
    panel->setWanted(store.GetBool(PT("解释面板"), panel->wanted()));
  }
  for (SplitterBar* bar : SplitterBars(window)) {
    // Any number may stand in a hand-edited file; the window brings it into its pages below.
    const std::string name = FromQString(bar->objectName());
    // Only the height is restored; x stays as laid out. A stored 5000000 becomes 1048576 (1 <<
    // 20), and a negative one becomes 0.
    bar->move(bar->x(), std::clamp(TruncatedNumber(store.GetNumber(name, bar->y())), 0, 1 << 20));
  }
  RestoreTag(store, window, "复制表达式", ctl::标签19);
  auto* tabs = Control<QTabWidget>(window, ctl::选择夹);
  const int tab = TruncatedNumber(store.GetNumber(PT("当前栏目"), tabs->currentIndex()));
  // A stored index past the last tab falls back to the last one: 7 with four tabs gives 3.
  tabs->setCurrentIndex(std::clamp(tab, 0, tabs->count() - 1));
  RestoreTag(store, window, "提取路径", ctl::标签批量提取);
  RestoreTag(store, window, "替换路径", ctl::标签批量替换);
  // This runs last, so the fit sees every restored bar position.
  if (auto* main = qobject_cast<MainWindow*>(window)) main->FitSplitters();
}

}  // namespace zk
