// The main window: header strip, option row and the tab control, with the handlers
// that belong to the window itself. Each tab is an object of its own (ui/Tab.h); the
// window asks the current one what to do.
#pragma once

#include <QTabWidget>
#include <QWidget>

#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/NarrowLayout.h"

class QCheckBox;
class QComboBox;
class QMenu;

namespace zk {

class ConfigStore;
class ExplanationPanel;
class ExtractionTab;
class JobRunner;
class ReplacementTab;
class Tab;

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
  // The result rows through the output template (see ExtractionTab).
  std::string RenderResultRows() const;
  // The right-click menu of the result table for a cell (see ExtractionTab).
  QMenu* ResultMenu(int row, int column, QPoint globalPos);
  void TabChanged();
  void LayoutMainWindow();
  // Brings the splitters where every box between them keeps a line of text in the window.
  void FitSplitters();
  // Every tab's splitter bars, in tab order: what the settings keep.
  std::vector<SplitterBar*> splitterBars() const;
  // The settings store that the window restores from when created and saves to when closed.
  void SetSettings(ConfigStore* store) { store_ = store; }
  void BounceLogo();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildHeader();
  void BuildOptionRow();
  void Bind();
  // Ctrl+Return and F5 run the current tab, Esc stops its run.
  void BindKeys();
  int tabsRight() const;  // where the tab control's tabs end, in the window
  Tab* currentTab() const;
  // The smallest client size at which every control stays usable with the splitters where they are.
  void UpdateMinimumSize();
  static constexpr int kDesignWidth = kDesignClientWidth;

  int PageHeightFor(int windowHeight) const;
  // The window's own controls, kept as built (their names stay the settings' keys).
  QWidget* header_ = nullptr;        // 图片框底座
  QWidget* headerRule_ = nullptr;    // 标签12
  QWidget* homePicture_ = nullptr;   // 图片软件主页: the logo bounces between it and the links
  HeaderRight headerRight_;          // what moves in a narrow window, the logo among it
  OptionRow optionRow_;              // 框4 with the library box and the option boxes
  QComboBox* library_ = nullptr;     // 组合框经典正则
  QCheckBox* replaceAll_ = nullptr;  // 选择框替换全部
  QCheckBox* autoRun_ = nullptr;     // 选择框自动执行
  std::vector<QCheckBox*> options_;  // every option box, in the row's order
  QTabWidget* tabWidget_ = nullptr;
  std::vector<Tab*> tabs_;  // in the order of the tab control's pages
  ExtractionTab* extraction_ = nullptr;
  ReplacementTab* replacement_ = nullptr;
  ExplanationPanel* explanation_ = nullptr;  // beside the pages of both tabs
  JobRunner* batchJobs_ = nullptr;  // shared by both batch labels: one stop request for both
  ConfigStore* store_ = nullptr;
  bool logoMovingLeft_ = false;
  bool startRunQueued_ = false;
};

}  // namespace zk
