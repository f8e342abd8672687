// The main window: header strip, option row and the three tabs, with the
// handlers that belong to the window itself.
#pragma once

#include <QTabWidget>
#include <QWidget>

#include "ui/Controls.h"

class QCheckBox;
class QComboBox;
class QMenu;
class QTimer;

namespace zk {

class ConfigStore;
class JobRunner;

std::string MainWindowTitle();

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Steps of the window's created event that exist so far.
  void Created();

  void RunExtraction();
  void RunReplacement();
  void RunCurrentTab();
  void CopyResultRows();
  // The result rows through the output template, one line each, CR LF between:
  // the selected rows when two or more are selected, otherwise every row.
  std::string RenderResultRows() const;
  // The given rows (ascending) through the output template.
  std::string RenderResultRows(const std::vector<int>& rows) const;
  // The right-click menu of the result table for a cell (column -1: none); shown at
  // globalPos unless it is null. Its actions copy the cell, the row or the match.
  QMenu* ResultMenu(int row, int column, QPoint globalPos);
  void EditOutputTemplate();
  // "已复制" on the label for a second; a further copy meanwhile starts the second anew.
  void ShowCopiedFeedback(Label* label);
  void TabChanged();
  void LayoutMainWindow();
  // Brings the splitters where every box between them keeps a line of text in the window.
  void FitSplitters();
  // The settings store that the window restores from when created and saves to when closed.
  void SetSettings(ConfigStore* store) { store_ = store; }
  void BounceLogo();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildHeader();
  void BuildOptionRow();
  void BuildExtractionTab(QWidget* page);
  void BuildReplacementTab(QWidget* page);
  void BuildSyntaxTab(QWidget* page);
  void Bind();
  void BindCopyPasteClear();
  bool Ticked(const char* name) const;
  // The smallest client size at which every control stays usable with the splitters where they are.
  void UpdateMinimumSize();
  void LimitSplitterDrags();
  static constexpr int kDesignWidth = 1013;

  int PageHeightFor(int windowHeight) const;
  QTabWidget* tabs_ = nullptr;
  ConfigStore* store_ = nullptr;
  bool logoMovingLeft_ = false;
  bool extractionQueued_ = false;  // an edit's run waits for the edit to finish
  bool replacementQueued_ = false;
  JobRunner* extractionJobs_ = nullptr;
  JobRunner* replacementJobs_ = nullptr;
  JobRunner* batchJobs_ = nullptr;
};

}  // namespace zk
