// The extraction run of the first tab: every match of the expressions, with its
// groups, into the result table.
#pragma once

class QWidget;

namespace zk {

class JobRunner;
class ListView;

// Starts a run over the controls of `window` (the main window) as a job of `jobs`; a
// run still filling the table hands over to it. The rows arrive while the window works.
void RunExtraction(QWidget* window, JobRunner& jobs);

// Fits every column once the rows are filled: a column with a cell longer than its
// title to its longest cell, any other to its title.
void FitColumnWidths(ListView* list);

}  // namespace zk
