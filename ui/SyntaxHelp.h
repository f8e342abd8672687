// The reference card on the third tab: one construct per row of "语法", the term and
// a short explanation; a right click copies a row's term.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace zk {

struct SyntaxHelpRow {
  std::string term;
  std::string description;
};

// The rows of a help text: lines joined by CR LF, each a term, "::" and a description.
std::vector<SyntaxHelpRow> SplitSyntaxHelp(std::string_view text);

// Fills "语法" of `window` from the compiled-in text and fits its columns.
void FillSyntaxHelp(QWidget* window);
// A right click on "语法" copies the term of the row it selected (empty text off the rows).
void BindSyntaxHelp(QWidget* window);

}  // namespace zk
