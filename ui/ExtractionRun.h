// The extraction run of the first tab: every match of the expressions, with its
// groups, into the result table.
#pragma once

class QWidget;

namespace zk {

class JobRunner;
class Label;
class ListView;
class TextBox;

// What an extraction reads and fills.
struct ExtractionControls {
  TextBox* sampleBox;
  TextBox* expressionBox;
  ListView* view;
  Label* caption;
  const QWidget* lastLeftButton;  // the caption's note goes between these two
  const QWidget* rightButton;
};

// Starts a run as a job of `jobs`, with the options of `window` (the main window); a run
// still filling the table hands over to it. The rows arrive while the window works.
void RunExtraction(QWidget* window, const ExtractionControls& controls, JobRunner& jobs);

// Fits every column once the rows are filled: a column with a cell longer than its
// title to its longest cell, any other to its title.
void FitColumnWidths(ListView* list);

}  // namespace zk
