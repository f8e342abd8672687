/*
 * Builds the right-click menu of the extraction and match expression boxes and acts on the
 * expression under the caret. ExpressionAtCaret turns the caret's document position into a
 * character index using the same position mapping as the explanation panel, then walks the split
 * expression list to the piece that holds it. The menu's actions copy that piece to the clipboard
 * as code of a chosen language, or ask for a name and append it to the user's library file. After
 * an append, the combo box's library is loaded again and the new entry is made current.
 */
#include "ui/ExpressionMenu.h"

#include <QComboBox>
#include <QMenu>

#include "core/ExpressionCode.h"
#include "core/ExpressionList.h"
#include "core/MessageBoxStyle.h"
#include "core/ProgramText.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/ExplanationPanel.h"
#include "ui/ExpressionLibrary.h"
#include "ui/RunReport.h"
#include "ui/RunState.h"
#include "ui/TextEntryDialog.h"
#include "ui/Toolkit.h"

namespace zk {

std::string ExpressionAtCaret(TextBox* box, bool trimsBars) {
  const std::string text = box->text();
  const std::u32string characters = DecodeProgramText(text);
  // The selection start is used, so with a selection the piece holding its first character is
  // chosen.
  const std::uint32_t caret = CharacterAtPosition(DisplayPositions(characters), box->textCursor().selectionStart());
  // The entry whose characters (or the separator right after them) hold the caret.
  constexpr std::uint32_t kSeparatorLength = sizeof kExpressionSeparator - 1;
  std::uint32_t at = 0;
  std::string chosen;
  for (std::string& piece : SplitExpressions(text)) {
    const auto length = static_cast<std::uint32_t>(DecodeProgramText(piece).size());
    chosen = std::move(piece);
    // Each piece owns its characters and the separator after them. Example: with a six-character
    // separator and pieces "ab" and "cd", carets 0 to 7 give "ab" and 8 onward give "cd". A caret
    // beyond every piece gives the last one, and an empty split gives an empty string.
    if (caret < at + length + kSeparatorLength) break;
    at += length + kSeparatorLength;
  }
  // Only the extraction box asks for trailing bars to be trimmed (see trimsBars in
  // ExpressionMenu).
  if (trimsBars) TrimTrailingBars(chosen);
  return chosen;
}

void SaveExpressionToLibrary(QWidget* window, const std::string& expression) {
  std::string name;
  TextEntryOptions dialog;
  dialog.prompt = PT("请输入表达式在表达式库里的名称：");
  dialog.title = PT("保存到表达式库");
  dialog.owner = window;
  dialog.result = &name;
  dialog.bodyHeight = 50;
  if (!ShowTextEntryDialog(dialog)) return;
  // A name typed on two lines would make two entries: the dialog's body reads back with CR LF.
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  const std::filesystem::path& folder = Runs().runDirectory;
  // Without a run directory nothing is written, and the notice tells the user so.
  const std::string refusal =
      folder.empty() ? PT("没有表达式库文件可写") : AppendToLibrary(CustomLibraryPath(folder), name, expression);
  if (!refusal.empty()) {
    ShowNotice(refusal, kMbOk, {});
    return;
  }
  QComboBox* combo = Control<QComboBox>(window, ctl::组合框经典正则);
  // LoadExpressionLibrary gives the combo box a new model, so the library is fetched again
  // afterwards.
  LoadExpressionLibrary(window, folder);
  const ExpressionLibrary* library = LibraryOf(window);
  if (!combo || !library) return;
  // The new entry is the last of the user's own, before the built-in ones.
  int found = -1;
  for (int i = 0; i < library->size(); ++i)
    if (library->name(i) == name && library->expression(i) == expression) found = i;
  combo->setCurrentIndex(found);
}

QMenu* ExpressionMenu(QWidget* window, TextBox* box) {
  QMenu* menu = box->createStandardContextMenu();
  menu->setObjectName(QU("表达式右键菜单"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addSeparator();
  const bool trimsBars = box->objectName() == QU(ctl::编辑框提取表达式);
  QMenu* code = menu->addMenu(QU("复制为代码"));
  const std::pair<const char*, CodeLanguage> languages[] = {{"C++", CodeLanguage::kCpp},
                                                            {"Python", CodeLanguage::kPython},
                                                            {"JavaScript", CodeLanguage::kJavaScript},
                                                            {"Java", CodeLanguage::kJava},
                                                            {"C#", CodeLanguage::kCSharp}};
  for (const auto& [caption, language] : languages) {
    // box is the context object, so the actions' connections end with the box; the match options
    // are read only when an action is chosen.
    QObject::connect(code->addAction(QU(caption)), &QAction::triggered, box, [window, box, trimsBars, language] {
      const std::string utf8 = ExpressionAsCode(ExpressionAtCaret(box, trimsBars), ReadMatchOptions(window), language);
      // ExpressionAsCode's result is UTF-8 and is turned into program text before it goes to the
      // clipboard.
      SetClipboardText(ToProgramText(utf8));
    });
  }
  QObject::connect(menu->addAction(QU("保存到表达式库..")), &QAction::triggered, box, [window, box, trimsBars] {
    SaveExpressionToLibrary(window, ExpressionAtCaret(box, trimsBars));
  });
  return menu;
}

void BindExpressionMenus(QWidget* window) {
  for (const char* name : {ctl::编辑框提取表达式, ctl::编辑框匹配表达式}) {
    TextBox* box = Control<TextBox>(window, name);
    if (!box) continue;
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(box, &QWidget::customContextMenuRequested, box, [window, box](const QPoint& at) {
      // For a scroll area the requested position is in viewport coordinates, hence the mapping
      // through the viewport.
      ExpressionMenu(window, box)->popup(box->viewport()->mapToGlobal(at));
    });
  }
}

}  // namespace zk
