// The extraction tab: the sample, the expressions, the result table with its copy,
// menu and output template, and the batch extraction label.
#pragma once

#include <string>
#include <vector>

#include "ui/Tab.h"

class QMenu;
class QPoint;

namespace zk {

class JobRunner;
class ListView;

class ExtractionTab : public Tab {
  Q_OBJECT
 public:
  ExtractionTab(QWidget* window, JobRunner& batchJobs);
  ~ExtractionTab() override;

  void Build(QWidget* page) override;
  void Bind() override;
  void RunOnOptionClick() override { Run(); }
  void RunNow() override { Run(); }
  void StopRun() override;
  bool allowsReplaceAll() const override { return false; }
  void Layout(QSize page) override;

  void Run();
  void CopyResultRows();
  // Ctrl+C in the table: the selected rows alone, however few (none: nothing).
  void CopySelectedRows();
  // The result rows through the output template, one line each, CR LF between:
  // the selected rows when two or more are selected, otherwise every row.
  std::string RenderResultRows() const;
  // The given rows (ascending) through the output template.
  std::string RenderResultRows(const std::vector<int>& rows) const;
  // The right-click menu of the result table for a cell (column -1: none); shown at
  // globalPos unless it is null. Its actions copy the cell, the row or the match.
  QMenu* ResultMenu(int row, int column, QPoint globalPos);
  void EditOutputTemplate();

 private:
  JobRunner& batchJobs_;
  JobRunner* jobs_;
  TextBox* sample_ = nullptr;
  TextBox* expressions_ = nullptr;
  ListView* results_ = nullptr;
  Label* caption_ = nullptr;
  Label* run_ = nullptr;
  Label* copyRows_ = nullptr;
  Label* outputTemplate_ = nullptr;  // its tag holds the template
  Label* batch_ = nullptr;
  Label* clearSample_ = nullptr;
  Label* pasteSample_ = nullptr;
  Label* copySample_ = nullptr;
  Label* clearExpressions_ = nullptr;
  Label* pasteExpressions_ = nullptr;
  Label* copyExpressions_ = nullptr;
};

}  // namespace zk
