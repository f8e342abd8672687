/*
 * Splits the compiled-in syntax help into term and description rows, fills the "语法" list with
 * them, and copies a row's term to the clipboard on a right click. Fill and Bind both do nothing
 * when the window has no such list.
 */
#include "ui/SyntaxHelp.h"

#include "core/ProgramText.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/ExtractionRun.h"
#include "ui/Resources.h"
#include "ui/Toolkit.h"

namespace zk {

std::vector<SyntaxHelpRow> SplitSyntaxHelp(std::string_view text) {
  std::vector<SyntaxHelpRow> rows;
  for (size_t start = 0;;) {
    const size_t end = text.find("\r\n", start);
    // A last line without CR LF is still read. A text ending in CR LF gives a final empty row, and
    // an empty text gives one empty row.
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Parts after a second "::" are dropped.
    const size_t cut = line.find("::");
    SyntaxHelpRow row;
    // A line without "::" becomes a term with an empty description. For example, "a::b::c" gives
    // the term "a" and the description "b".
    row.term = line.substr(0, cut);
    if (cut != std::string_view::npos) {
      const std::string_view rest = line.substr(cut + 2);
      row.description = rest.substr(0, rest.find("::"));
    }
    rows.push_back(std::move(row));
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return rows;
}

void FillSyntaxHelp(QWidget* window) {
  ListView* view = Control<ListView>(window, ctl::语法);
  if (!view) return;
  ListModel* list = view->list();
  for (const SyntaxHelpRow& row : SplitSyntaxHelp(ResourceBytes(kSyntaxHelpResource))) {
    // The term goes into column 0 and the description into column 1 of the same row.
    const int r = list->appendRow(row.term);
    list->setCell(r, 1, row.description);
  }
  FitColumnWidths(view);
}

void BindSyntaxHelp(QWidget* window) {
  ListView* view = Control<ListView>(window, ctl::语法);
  if (!view) return;
  QObject::connect(view, &ListView::rightClicked, view, [view](int row) {
    const ListModel* list = view->list();
    // A click off the rows puts an empty text on the clipboard instead of reading a cell.
    SetClipboardText(row >= 0 && row < list->rows() ? list->cell(row, 0) : std::string());
  });
}

}  // namespace zk
