/*
 * Walks a window's child widgets and, by the prefix of each object name, writes each one's state
 * into a ConfigStore or reads it back. On a restore, the value shown now is the default, so a
 * missing key changes nothing. PersistControls picks a Save or Restore function for each kind, and
 * a control's tag can skip it or route its text through the byte form. Item lists are stored as
 * zero-terminated items and index sets as comma lists, each with a matching parser. Window
 * placement keeps a show state and, for a normal window, a rectangle that is fitted onto a
 * screen's work area on restore.
 */
#include "ui/ControlPersistence.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/ProgramText.h"
#include "settings/ConfigStore.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

// kNone covers names with no known prefix; such controls are neither saved nor restored.
enum Kind { kNone, kButton, kEditBox, kCheckBox, kRadioButton, kComboBox, kListBox, kCheckListBox, kColorPicker };

// By the first bytes of the name, in this order; the prefixes do not overlap.
Kind KindOfName(const std::string& name) {
  // Tried in order and the first match wins. For example, 编辑框提取文本 gives kEditBox, while 标签2
  // matches nothing and gives kNone.
  static const std::pair<std::string, Kind> prefixes[] = {
      {PT("按钮"), kButton},         {PT("编辑框"), kEditBox},   {PT("选择框"), kCheckBox},
      {PT("单选框"), kRadioButton},  {PT("组合框"), kComboBox},  {PT("列表框"), kListBox},
      {PT("选择列表框"), kCheckListBox}, {PT("颜色选择器"), kColorPicker}};
  for (const auto& [prefix, kind] : prefixes)
    if (name.compare(0, prefix.size(), prefix) == 0) return kind;
  return kNone;
}

std::string NameOf(const QWidget* control) { return FromQString(control->objectName()); }

// An item list as bytes: each item's program text followed by a zero byte.
std::string JoinItems(const std::vector<std::string>& items) {
  // Every item gets its own terminator, even the last and even an empty one: {"a", ""} becomes
  // a\0\0, so the item count survives the round trip.
  std::string out;
  for (const std::string& item : items) {
    out += item;
    out.push_back('\0');
  }
  return out;
}

std::vector<std::string> SplitItems(const std::string& bytes) {
  std::vector<std::string> items;
  // An unterminated tail still counts as an item, and an empty input gives no items, so an empty
  // list round-trips to an empty list.
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\0', start);
    if (end == std::string::npos) {
      items.push_back(bytes.substr(start));
      break;
    }
    items.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// {0, 3} gives "0,3", and an empty set gives the empty string.
std::string JoinIndexes(const std::vector<int>& indexes) {
  std::string out;
  for (int i : indexes) {
    if (!out.empty()) out += ",";
    out += std::to_string(i);
  }
  return out;
}

std::vector<int> SplitIndexes(const std::string& text) {
  std::vector<int> out;
  size_t start = 0;
  // Uses <= so the piece after the last comma is read too. Pieces that are empty, negative, beyond
  // int or not wholly a number are dropped, so "1,,x,-2,5" gives {1, 5} and "" gives {}.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    char* stop = nullptr;
    const long value = std::strtol(piece.c_str(), &stop, 10);
    if (!piece.empty() && stop && *stop == '\0' && value >= 0 && value <= INT_MAX) out.push_back(static_cast<int>(value));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> ItemsOf(const QListWidget* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(FromQString(list->item(i)->text()));
  return items;
}

// Clearing drops every check and selection; checkable items start unchecked, and the callers set
// their states afterwards.
void SetItems(QListWidget* list, const std::vector<std::string>& items, bool checkable) {
  list->clear();
  for (const std::string& text : items) {
    auto* item = new QListWidgetItem(ToQString(text), list);
    if (checkable) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }
}

// TextBox and LineBox derive from QPlainTextEdit and QLineEdit, so they are tried first to use
// their own program-text accessors; any other widget reads as empty text.
std::string TextOfEditBox(const QWidget* control) {
  if (const auto* box = qobject_cast<const TextBox*>(control)) return box->text();
  if (const auto* line = qobject_cast<const LineBox*>(control)) return line->text();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(control)) return FromQString(plain->toPlainText());
  if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return FromQString(edit->text());
  return {};
}

void SetTextOfEditBox(QWidget* control, const std::string& text) {
  if (auto* box = qobject_cast<TextBox*>(control)) box->setText(text);
  else if (auto* line = qobject_cast<LineBox*>(control)) line->setText(text);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) plain->setPlainText(ToQString(text));
  else if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(ToQString(text));
}

// Byte-mode values are cut at the first zero byte; with none, find gives npos and the whole value
// is kept.
std::string UpToZero(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

int ShowStateOf(const QWidget* window) {
  if (window->isMinimized()) return kShowMinimised;
  if (window->isMaximized()) return kShowMaximised;
  return kShowNormal;
}

std::string PlacementGroup(const std::string& name) { return (name.empty() ? PT("主界面") : name) + PT(".尺寸"); }

// A rectangle on the screen nearest to it, no larger than that screen's work area.
QRect OnAScreen(const QRect& wanted, const QWidget* window) {
  // With no screens at all, the rectangle is used as asked.
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return wanted;
  const QScreen* best = screens.front();
  // Starting at -1 lets the first screen win even when no screen overlaps; later screens replace
  // it only with a strictly larger overlap.
  long long bestArea = -1;
  for (const QScreen* s : screens) {
    const QRect overlap = s->availableGeometry().intersected(wanted);
    const long long area = overlap.isEmpty() ? 0 : 1LL * overlap.width() * overlap.height();
    if (area > bestArea) bestArea = area, best = s;
  }
  const QRect work = best->availableGeometry();
  // The width is at most the work width and at least the window's minimum, unless that minimum is
  // wider than the work area: a wanted 3000 on a 1920 wide work area gives 1920.
  const int width = std::clamp(wanted.width(), std::min(window->minimumWidth(), work.width()), work.width());
  const int height = std::clamp(wanted.height(), std::min(window->minimumHeight(), work.height()), work.height());
  // Keep the whole window (the title bar above all) where it can be grabbed.
  const int left = std::clamp(wanted.left(), work.left(), work.left() + work.width() - width);
  const int top = std::clamp(wanted.top(), work.top(), work.top() + work.height() - height);
  return QRect(left, top, width, height);
}

}  // namespace

// The range checks come before the cast, because casting a double outside the int range is
// undefined. For example, 3.9 gives 3 and -3.9 gives -3.
int TruncatedNumber(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// ---------------------------------------------------------------- pairs

void SaveCheckBox(ConfigStore& store, QWidget*, QWidget* control) {
  // Any QAbstractButton qualifies, so radio buttons share this code and key; other widgets are
  // skipped without a write.
  if (auto* box = qobject_cast<QAbstractButton*>(control)) store.SetBool(NameOf(control), box->isChecked());
}

void RestoreCheckBox(ConfigStore& store, QWidget*, QWidget* control) {
  // The current check state is the default, so a missing key leaves the box as it is.
  if (auto* box = qobject_cast<QAbstractButton*>(control))
    box->setChecked(store.GetBool(NameOf(control), box->isChecked()));
}

// The bytes flag, set by the tag 字节集方式, picks SetBytes; otherwise SetText is used under the same
// key.
void SaveEditBox(ConfigStore& store, QWidget*, QWidget* control, bool bytes) {
  const std::string text = TextOfEditBox(control);
  if (bytes) store.SetBytes(NameOf(control), text);
  else store.SetText(NameOf(control), text);
}

void RestoreEditBox(ConfigStore& store, QWidget*, QWidget* control, bool bytes) {
  const std::string current = TextOfEditBox(control);
  const std::string restored =
      bytes ? UpToZero(store.GetBytes(NameOf(control), current)) : store.GetText(NameOf(control), current);
  // Only a changed text is written back, so an unchanged box is not set again and emits no change
  // signal.
  if (restored != current) SetTextOfEditBox(control, restored);
}

// Keys: the name holds the items, name.选中 the current row and name.打勾 the comma list of checked
// rows.
void SaveCheckListBox(ConfigStore& store, QWidget*, QWidget* control, bool states) {
  auto* list = qobject_cast<QListWidget*>(control);
  if (!list) return;
  const std::string name = NameOf(control);
  store.SetBytes(name, JoinItems(ItemsOf(list)));
  if (!states) return;
  store.SetNumber(name + PT(".选中"), list->currentRow());
  std::vector<int> checked;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() == Qt::Checked) checked.push_back(i);
  }
  store.SetText(name + PT(".打勾"), JoinIndexes(checked));
}

void RestoreCheckListBox(ConfigStore& store, QWidget*, QWidget* control, bool states) {
  auto* list = qobject_cast<QListWidget*>(control);
  if (!list) return;
  const std::string name = NameOf(control);
  // Checked rows are read before the items may be replaced, because SetItems unchecks everything;
  // they are the default when no 打勾 key exists.
  std::vector<int> checkedNow;
  if (states)
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->checkState() == Qt::Checked) checkedNow.push_back(i);
  const std::vector<std::string> items = SplitItems(store.GetBytes(name, JoinItems(ItemsOf(list))));
  // The items are replaced only when they differ, and always as checkable items.
  if (items != ItemsOf(list)) SetItems(list, items, true);
  if (!states) return;
  list->setCurrentRow(TruncatedNumber(store.GetNumber(name + PT(".选中"), list->currentRow())));
  for (int i : SplitIndexes(store.GetText(name + PT(".打勾"), JoinIndexes(checkedNow)))) {
    // Indexes past the end of the restored list are ignored. Indexes only add checks, so a row
    // that is already checked stays checked.
    if (i < list->count()) list->item(i)->setCheckState(Qt::Checked);
  }
}

// Stored under name.列表, separate from the selection index, which uses the bare name.
void SaveComboItems(ConfigStore& store, QWidget*, QWidget* control) {
  auto* combo = qobject_cast<QComboBox*>(control);
  if (!combo) return;
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(FromQString(combo->itemText(i)));
  store.SetBytes(NameOf(control) + PT(".列表"), JoinItems(items));
}

void RestoreComboItems(ConfigStore& store, QWidget*, QWidget* control) {
  auto* combo = qobject_cast<QComboBox*>(control);
  if (!combo) return;
  std::vector<std::string> current;
  for (int i = 0; i < combo->count(); ++i) current.push_back(FromQString(combo->itemText(i)));
  const std::vector<std::string> items = SplitItems(store.GetBytes(NameOf(control) + PT(".列表"), JoinItems(current)));
  if (items == current) return;
  // The index is carried over the refill only while it still fits: index 4 with three restored
  // items selects nothing.
  const int selected = combo->currentIndex();
  combo->clear();
  for (const std::string& item : items) combo->addItem(ToQString(item));
  combo->setCurrentIndex(selected < combo->count() ? selected : -1);
}

// Here name.选中 holds the comma list of selected rows, whereas in a check list box it holds a
// single current row.
void SaveListBox(ConfigStore& store, QWidget*, QWidget* control, bool selection) {
  auto* list = qobject_cast<QListWidget*>(control);
  if (!list) return;
  const std::string name = NameOf(control);
  store.SetBytes(name, JoinItems(ItemsOf(list)));
  if (!selection) return;
  std::vector<int> selected;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) selected.push_back(i);
  store.SetText(name + PT(".选中"), JoinIndexes(selected));
}

void RestoreListBox(ConfigStore& store, QWidget*, QWidget* control, bool selection) {
  auto* list = qobject_cast<QListWidget*>(control);
  if (!list) return;
  const std::string name = NameOf(control);
  std::vector<int> selectedNow;
  if (selection)
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->isSelected()) selectedNow.push_back(i);
  const std::vector<std::string> items = SplitItems(store.GetBytes(name, JoinItems(ItemsOf(list))));
  // Refilled without check boxes, which also drops the current selection before the stored indexes
  // are applied.
  if (items != ItemsOf(list)) SetItems(list, items, false);
  if (!selection) return;
  for (int i : SplitIndexes(store.GetText(name + PT(".选中"), JoinIndexes(selectedNow)))) {
    // Selection only adds, so rows selected before the restore stay selected when the items did
    // not change.
    if (i < list->count()) list->item(i)->setSelected(true);
  }
}

void SaveComboSelection(ConfigStore& store, QWidget*, QWidget* control) {
  if (auto* combo = qobject_cast<QComboBox*>(control)) store.SetNumber(NameOf(control), combo->currentIndex());
}

void RestoreComboSelection(ConfigStore& store, QWidget*, QWidget* control) {
  auto* combo = qobject_cast<QComboBox*>(control);
  if (!combo) return;
  // The current index is the default, so a missing key keeps the present selection.
  const int index = TruncatedNumber(store.GetNumber(NameOf(control), combo->currentIndex()));
  // An index the list does not have selects nothing.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// Stored under name.内容, apart from the index under the bare name.
void SaveComboText(ConfigStore& store, QWidget*, QWidget* control) {
  if (auto* combo = qobject_cast<QComboBox*>(control))
    store.SetText(NameOf(control) + PT(".内容"), FromQString(combo->currentText()));
}

void RestoreComboText(ConfigStore& store, QWidget*, QWidget* control) {
  auto* combo = qobject_cast<QComboBox*>(control);
  if (!combo) return;
  const std::string text = store.GetText(NameOf(control) + PT(".内容"), FromQString(combo->currentText()));
  // An editable combo takes the text as typed. For a non-editable one, setCurrentText only selects
  // an existing item with that text.
  if (combo->isEditable()) combo->setEditText(ToQString(text));
  else combo->setCurrentText(ToQString(text));
}

// Saves the tag string under name.标记, in byte or text form according to the bytes flag.
void SaveButtonTag(ConfigStore& store, QWidget*, QWidget* control, bool bytes) {
  const std::string key = NameOf(control) + PT(".标记");
  if (bytes) store.SetBytes(key, Tag(control));
  else store.SetText(key, Tag(control));
}

void RestoreButtonTag(ConfigStore& store, QWidget*, QWidget* control, bool bytes) {
  const std::string key = NameOf(control) + PT(".标记");
  const std::string current = Tag(control);
  // Unlike the edit box, the tag is set even when unchanged. The next PersistControls reads this
  // restored tag to decide whether to skip or use byte mode.
  SetTag(control, bytes ? UpToZero(store.GetBytes(key, current)) : store.GetText(key, current));
}

void SaveColorPicker(ConfigStore& store, QWidget*, QWidget* control) {
  if (auto* picker = qobject_cast<ColorPicker*>(control)) store.SetNumber(NameOf(control), picker->colorRef());
}

void RestoreColorPicker(ConfigStore& store, QWidget*, QWidget* control) {
  if (auto* picker = qobject_cast<ColorPicker*>(control))
    picker->setColorRef(static_cast<unsigned>(TruncatedNumber(store.GetNumber(NameOf(control), picker->colorRef()))));
}

// Radio buttons use the check-box code, so each one stores its own checked flag under its own
// name.
void SaveRadioButton(ConfigStore& store, QWidget* window, QWidget* control) { SaveCheckBox(store, window, control); }

void RestoreRadioButton(ConfigStore& store, QWidget* window, QWidget* control) {
  RestoreCheckBox(store, window, control);
}

// ---------------------------------------------------------------- whole windows

void PersistControls(ConfigStore& store, QWidget* window, bool restore, const std::string& group,
                     const std::vector<std::string>& excludedNames, bool comboItems, bool comboTexts) {
  // An empty group leaves the store's current group in place.
  if (!group.empty()) store.SetGroup(group);
  const std::string neverSave = PT(kTagNeverSave);
  const std::string bytesMode = PT(kTagBytes);
  // Pointers guarded: a handler run by a restored value may delete controls.
  std::vector<QPointer<QWidget>> controls;
  // findChildren searches recursively, so controls inside nested frames and tabs are included.
  for (QWidget* w : window->findChildren<QWidget*>()) controls.emplace_back(w);
  for (const QPointer<QWidget>& control : controls) {
    if (!control) continue;
    const std::string name = NameOf(control);
    // Unnamed widgets and excluded names are skipped before the kind is even looked up.
    if (name.empty() || std::find(excludedNames.begin(), excludedNames.end(), name) != excludedNames.end()) continue;
    const Kind kind = KindOfName(name);
    if (kind == kNone) continue;
    const std::string tag = Tag(control);
    if (tag == neverSave) continue;
    // Any other tag, including an empty one, means the text form.
    const bool bytes = tag == bytesMode;
    switch (kind) {
      case kButton:
        // Each kind calls the Save and Restore functions of one pair, so both directions use the
        // same keys.
        restore ? RestoreButtonTag(store, window, control, bytes) : SaveButtonTag(store, window, control, bytes);
        break;
      case kEditBox:
        restore ? RestoreEditBox(store, window, control, bytes) : SaveEditBox(store, window, control, bytes);
        break;
      case kCheckBox:
        restore ? RestoreCheckBox(store, window, control) : SaveCheckBox(store, window, control);
        break;
      case kRadioButton:
        restore ? RestoreRadioButton(store, window, control) : SaveRadioButton(store, window, control);
        break;
      case kColorPicker:
        restore ? RestoreColorPicker(store, window, control) : SaveColorPicker(store, window, control);
        break;
      case kComboBox:
        restore ? RestoreComboSelection(store, window, control) : SaveComboSelection(store, window, control);
        // The selection goes before the items. On restore, the stored index is first set on the
        // old list, and RestoreComboItems keeps it only if it fits the new one.
        if (comboItems) restore ? RestoreComboItems(store, window, control) : SaveComboItems(store, window, control);
        if (comboTexts) restore ? RestoreComboText(store, window, control) : SaveComboText(store, window, control);
        break;
      case kListBox:
        restore ? RestoreListBox(store, window, control) : SaveListBox(store, window, control);
        break;
      case kCheckListBox:
        restore ? RestoreCheckListBox(store, window, control) : SaveCheckListBox(store, window, control);
        break;
      case kNone: break;
    }
  }
}

void SaveWindowPlacement(ConfigStore& store, QWidget* window, const std::string& name) {
  store.SetGroup(PlacementGroup(name));
  const int state = ShowStateOf(window);
  store.SetNumber(PT("位置"), state);
  // For a minimised or maximised window, only the state is written, and the rectangle stored
  // earlier stays as it was. ShowStateOf never gives kShowCentred, so the values saved here are 0,
  // 2 or 3.
  if (state >= kShowMinimised) return;
  const QRect r = window->geometry();
  store.SetNumber(PT("左边"), r.left());
  store.SetNumber(PT("顶边"), r.top());
  store.SetNumber(PT("宽度"), r.width());
  store.SetNumber(PT("高度"), r.height());
}

void RestoreWindowPlacement(ConfigStore& store, QWidget* window, const std::string& name) {
  store.SetGroup(PlacementGroup(name));
  // The window's current state is the default when no 位置 key exists.
  const int state = TruncatedNumber(store.GetNumber(PT("位置"), ShowStateOf(window)));
  // Any value other than 2 or 3, including 1 (centred) and out-of-range numbers, gives a normal
  // window.
  if (state == kShowMinimised) window->setWindowState(Qt::WindowMinimized);
  else if (state == kShowMaximised) window->setWindowState(Qt::WindowMaximized);
  else window->setWindowState(Qt::WindowNoState);
  // Checked against the window itself after the state is set: the rectangle is applied only to a
  // window that is normal now.
  if (ShowStateOf(window) >= kShowMinimised) return;
  const QRect now = window->geometry();
  // Hand-edited numbers may be anything: keep them where a rectangle can be computed.
  static constexpr int kFar = 1 << 20;
  // Missing keys default to the current geometry. Left and top may go down to -kFar, while width
  // and height are at least 0.
  auto read = [&store](const char* key, int current, int low) {
    return std::clamp(TruncatedNumber(store.GetNumber(PT(key), current)), low, kFar);
  };
  QRect wanted(read("左边", now.left(), -kFar), read("顶边", now.top(), -kFar), read("宽度", now.width(), 0),
               read("高度", now.height(), 0));
  // Centred keeps the stored size but moves its centre to the centre of the primary screen's work
  // area; OnAScreen then fits it.
  if (state == kShowCentred) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      wanted.moveCenter(screen->availableGeometry().center());
  }
  window->setGeometry(OnAScreen(wanted, window));
}

}  // namespace zk
