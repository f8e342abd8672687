// The right-click menu of the expression boxes: the box's standard items, then the
// expression under the caret copied as code of another language, or kept in the library.
#pragma once

#include <string>

class QMenu;
class QWidget;

namespace zk {

class TextBox;

// The menu for `box` of `window`, not yet shown; it deletes itself once closed.
QMenu* ExpressionMenu(QWidget* window, TextBox* box);
// The expression of the box's "<#zk#>" list that holds the caret, as a run compiles it.
std::string ExpressionAtCaret(TextBox* box, bool trimsBars);
// Asks for a name and appends the expression to the user's library file, then shows the
// library anew with the entry current; a notice says why the file cannot take it.
void SaveExpressionToLibrary(QWidget* window, const std::string& expression);
// Gives the extraction's and the replacement's expression box that menu.
void BindExpressionMenus(QWidget* window);

}  // namespace zk
