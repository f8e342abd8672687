// The extraction run of the first tab: every match of the expressions, with its
// groups, into the result table.
#pragma once

class QWidget;

namespace zk {

class ListView;

// Runs over the controls of `window` (the main window). A request while a run is
// filling the table makes that run hand over to a fresh one.
void RunExtraction(QWidget* window);

// Fits every column once the rows are filled: a column with a cell longer than its
// title to its longest cell, any other to its title.
void FitColumnWidths(ListView* list);

}  // namespace zk
