// Saving and restoring a window's controls by naming convention: the first characters of
// a control's name give its kind, its tag may opt out ("禁止保存") or ask for a side file
// ("字节集方式"). Restoring reads with the control's current state as the default.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace zk {

class ConfigStore;

// The show states the settings keep.
enum ShowState { kShowNormal = 0, kShowCentred = 1, kShowMinimised = 2, kShowMaximised = 3 };

void PersistControls(ConfigStore& store, QWidget* window, bool restore, const std::string& group,
                     const std::vector<std::string>& excludedNames = {}, bool comboItems = false,
                     bool comboTexts = false);

void SaveCheckBox(ConfigStore& store, QWidget* window, QWidget* control);
void RestoreCheckBox(ConfigStore& store, QWidget* window, QWidget* control);
void SaveEditBox(ConfigStore& store, QWidget* window, QWidget* control, bool bytes);
void RestoreEditBox(ConfigStore& store, QWidget* window, QWidget* control, bool bytes);
void SaveCheckListBox(ConfigStore& store, QWidget* window, QWidget* control, bool states = true);
void RestoreCheckListBox(ConfigStore& store, QWidget* window, QWidget* control, bool states = true);
void SaveComboItems(ConfigStore& store, QWidget* window, QWidget* control);
void RestoreComboItems(ConfigStore& store, QWidget* window, QWidget* control);
void SaveListBox(ConfigStore& store, QWidget* window, QWidget* control, bool selection = true);
void RestoreListBox(ConfigStore& store, QWidget* window, QWidget* control, bool selection = true);
void SaveComboSelection(ConfigStore& store, QWidget* window, QWidget* control);
void RestoreComboSelection(ConfigStore& store, QWidget* window, QWidget* control);
void SaveComboText(ConfigStore& store, QWidget* window, QWidget* control);
void RestoreComboText(ConfigStore& store, QWidget* window, QWidget* control);
void SaveButtonTag(ConfigStore& store, QWidget* window, QWidget* control, bool bytes);
void RestoreButtonTag(ConfigStore& store, QWidget* window, QWidget* control, bool bytes);
void SaveColorPicker(ConfigStore& store, QWidget* window, QWidget* control);
void RestoreColorPicker(ConfigStore& store, QWidget* window, QWidget* control);
void SaveRadioButton(ConfigStore& store, QWidget* window, QWidget* control);
void RestoreRadioButton(ConfigStore& store, QWidget* window, QWidget* control);

// The window's show state and rectangle in the group name + ".尺寸" ("主界面" for an empty
// name); the group stays set. A rectangle no screen can show is moved onto the nearest one.
void SaveWindowPlacement(ConfigStore& store, QWidget* window, const std::string& name);
void RestoreWindowPlacement(ConfigStore& store, QWidget* window, const std::string& name);

// A stored number as an int: truncated toward zero, clamped to the int range, 0 for NaN.
int TruncatedNumber(double value);

}  // namespace zk
