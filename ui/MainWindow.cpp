#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QScreen>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include "core/ExpressionList.h"
#include "core/LineBreaks.h"
#include "core/OutputTemplate.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "ui/BatchLabels.h"
#include "ui/ControlNames.h"
#include "ui/MainWindowSettings.h"
#include "ui/Dialogs.h"
#include "ui/ExpressionLibrary.h"
#include "ui/ExtractionRun.h"
#include "ui/JobRunner.h"
#include "ui/MatchMarks.h"
#include "ui/ReplacementRun.h"
#include "ui/Resources.h"
#include "ui/RunReport.h"
#include "ui/RunState.h"
#include "ui/SyntaxHelp.h"
#include "ui/TextEntryDialog.h"
#include "ui/Toolkit.h"
#include "ui/Tutorials.h"

namespace zk {

namespace {

const char* const kProductPage = "https://zkpattern.example.org/";
const char* const kMakerHomePage = "https://zelk.example.org/";

Label* AddLabel(QWidget* parent, const char* name, QRect r, const char* caption, bool button) {
  Label* l = Place<Label>(parent, name, r.x(), r.y(), r.width(), r.height());
  l->setText(QU(caption));
  l->setAlignment(Qt::AlignCenter);
  if (button) {
    l->setCursor(Qt::PointingHandCursor);
    l->setAutoFillBackground(true);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
  } else {
    l->setFrameShape(QFrame::StyledPanel);
  }
  return l;
}

TextBox* AddTextBox(QWidget* parent, const char* name, QRect r) {
  TextBox* t = Place<TextBox>(parent, name, r.x(), r.y(), r.width(), r.height());
  t->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  return t;
}

// The "清空", "粘贴" and "复制" labels over a box's caption; created after the
// caption, so they lie over it.
void AddEditButtons(QWidget* box, int top, const char* clear, const char* paste, const char* copy) {
  AddLabel(box, clear, {8, top, 64, 24}, "清空", true);
  AddLabel(box, paste, {71, top, 64, 24}, "粘贴", true);
  AddLabel(box, copy, {134, top, 64, 24}, "复制", true);
}

QToolButton* AddPictureButton(QWidget* parent, const char* name, QRect r, const QIcon& icon) {
  QToolButton* b = Place<QToolButton>(parent, name, r.x(), r.y(), r.width(), r.height());
  b->setIcon(icon);
  b->setIconSize(r.size());
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

std::string MainWindowTitle() {
  return PT("Zelk·正则星盘(ZKPattern) v1.6.1.0                 基于PCRE2正则引擎");
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QU(ctl::主窗口));
  setProperty("tag", QString());
  setWindowTitle(QU("Zelk·正则星盘"));
  // Design size of the client area: the tab control reaches 1013 wide and down to 661.
  setGeometry(50, 50, kDesignWidth, 661);
  BuildHeader();
  tabs_ = Place<QTabWidget>(this, ctl::选择夹, 0, 94, 1013, 567);
  const char* captions[] = {" 正则提取 ", " 正则替换 ", " 语法帮助 "};
  for (const char* caption : captions) {
    QWidget* page = new QWidget;
    // Pages learn their size from the tab control only after it has laid itself out.
    page->installEventFilter(this);
    tabs_->addTab(page, QU(caption));
  }
  BuildExtractionTab(tabs_->widget(0));
  BuildReplacementTab(tabs_->widget(1));
  BuildSyntaxTab(tabs_->widget(2));
  BuildOptionRow();
  // Design-time tags that decide how the settings keep these boxes.
  for (const char* name : {ctl::编辑框提取文本, ctl::编辑框替换文本}) SetTag(Control<QWidget>(this, name), PT(kTagBytes));
  SetTag(Control<QWidget>(this, ctl::编辑框替换结果), PT(kTagNeverSave));
  extractionJobs_ = new JobRunner(this);
  replacementJobs_ = new JobRunner(this);
  batchJobs_ = new JobRunner(this);
  connect(extractionJobs_, &JobRunner::changed, this, [this] {
    Runs().extractionRunning = extractionJobs_->busy();
    Runs().restartRequested = extractionJobs_->handingOver();
  });
  Bind();
  UpdateMinimumSize();
}

MainWindow::~MainWindow() {
  // Before the controls go: no job may deliver to them any more.
  delete extractionJobs_;
  delete replacementJobs_;
  delete batchJobs_;
  HoldBusyCursor(&extractionQueued_, false);
  HoldBusyCursor(&replacementQueued_, false);
}

void MainWindow::BuildHeader() {
  QLabel* base = Place<QLabel>(this, ctl::图片框底座, 0, 0, 1104, 90);
  base->setPixmap(ResourcePicture(kHeaderPicture));
  base->setScaledContents(true);  // the strip fills any width
  QLabel* rule = Place<QLabel>(base, ctl::标签12, -1, 88, 1643, 2);
  rule->setAutoFillBackground(true);
  QPalette rp = rule->palette();
  rp.setColor(QPalette::Window, QColor(0x2B, 0x6C, 0xB0));
  rule->setPalette(rp);

  QTimer* timer = new QTimer(this);
  timer->setObjectName(QU(ctl::时钟官网));
  timer->setProperty("tag", QString());
  timer->setInterval(20);
  connect(timer, &QTimer::timeout, this, &MainWindow::BounceLogo);
  timer->start();

  AddLabel(base, ctl::标签28, {782, 19, 130, 24}, "批处理文件编码：", false)->setFrameShape(QFrame::NoFrame);
  QComboBox* encoding = Place<QComboBox>(base, ctl::组合框文件编码, 910, 19, 88, 24);
  for (const char* item : {"自动识别", "GBK", "UTF-8", "Unicode", "Unicode be"}) encoding->addItem(QU(item));
  AddLabel(base, ctl::标签30, {782, 51, 130, 24}, "批处理文件过滤：", false)->setFrameShape(QFrame::NoFrame);
  Place<LineBox>(base, ctl::编辑框过滤, 910, 51, 88, 24)->setText(PT("*.*"));

  auto link = [&](const char* name, QRect r, const char* caption) {
    Label* l = AddLabel(base, name, r, caption, false);
    l->setFrameShape(QFrame::NoFrame);
    l->setText(QU("<a href=\"#\">") + QU(caption) + QU("</a>"));
    l->setTextFormat(Qt::RichText);
    l->setCursor(Qt::PointingHandCursor);
    return l;
  };
  link(ctl::超级链接框2, {518, 19, 240, 24}, "入门：正则表达式30分钟入门教程");
  link(ctl::超级链接框3, {518, 51, 240, 24}, "进阶：揭开正则表达式的神秘面纱");
  QToolButton* logo = AddPictureButton(base, ctl::图片Zelk软件, {224, 12, 195, 64}, QIcon(ResourcePicture(kLogoPicture)));
  connect(logo, &QToolButton::clicked, this, [] { GetDialogs().OpenWithShell(kMakerHomePage); });
  Label* homeText = link(ctl::文字软件主页, {16, 64, 64, 24}, "软件主页");
  homeText->setProperty("address", QU(kProductPage));
  connect(homeText, &Label::leftPressed, this, [homeText] {
    GetDialogs().OpenWithShell(FromQString(homeText->property("address").toString()));
  });
  QToolButton* home = AddPictureButton(base, ctl::图片软件主页, {16, 0, 64, 64}, QIcon(ResourcePicture(kHomePicture)));
  connect(home, &QToolButton::clicked, this, [homeText] {
    GetDialogs().OpenWithShell(FromQString(homeText->property("address").toString()));
  });
}

void MainWindow::BuildOptionRow() {
  QFrame* row = Place<QFrame>(this, ctl::框4, 266, 99, 766, 30);
  QComboBox* library = Place<QComboBox>(row, ctl::组合框经典正则, 8, 4, 158, 23);
  library->setPlaceholderText(QU("经典正则表达式"));
  struct Box {
    const char* name;
    int left, width;
    const char* caption;
    bool ticked;
  } boxes[] = {{ctl::选择框忽略大小写, 182, 88, "无大小写", true}, {ctl::选择框多行模式, 271, 55, "多行", true},
               {ctl::选择框单行模式, 328, 55, "单行", false},   {ctl::选择框扩展模式, 386, 55, "扩展", false},
               {ctl::选择框替换全部, 447, 88, "替换全部", true}, {ctl::选择框矫正换行, 536, 86, "矫正换行", false},
               {ctl::选择框自动执行, 651, 85, "自动执行", true}};
  for (const Box& b : boxes) {
    QCheckBox* c = Place<QCheckBox>(row, b.name, b.left, 0, b.width, 30);
    c->setText(QU(b.caption));
    c->setChecked(b.ticked);
  }
  row->raise();
}

void MainWindow::BuildExtractionTab(QWidget* page) {
  QFrame* box = Place<QFrame>(page, ctl::框1, 0, 0, 711, 514);
  AddLabel(box, ctl::标签2, {8, 8, 659, 24}, "要提取的文本", false);
  AddEditButtons(box, 8, ctl::标签23, ctl::标签10, ctl::标签11);
  AddTextBox(box, ctl::编辑框提取文本, {8, 31, 659, 105});
  Place<SplitterBar>(box, ctl::分隔条_提取1, 8, 136, 648, 12);
  AddLabel(box, ctl::标签1, {8, 148, 659, 24}, "提取表达式", false);
  AddEditButtons(box, 148, ctl::标签22, ctl::标签8, ctl::标签9);
  AddTextBox(box, ctl::编辑框提取表达式, {8, 171, 659, 54});
  Place<SplitterBar>(box, ctl::分隔条_提取2, 8, 225, 648, 12);
  AddLabel(box, ctl::标签3, {8, 237, 659, 24}, "提取结果", false);
  AddLabel(box, ctl::标签提取, {8, 237, 127, 24}, "提取", true);
  AddLabel(box, ctl::标签13, {134, 237, 64, 24}, "复制", true);
  AddLabel(box, ctl::标签19, {197, 237, 64, 24}, "格式..", true)->setProperty("tag", QU("#0"));
  AddLabel(box, ctl::标签批量提取, {540, 237, 127, 24}, "批量提取..", true);
  ListView* results = Place<ListView>(box, ctl::提取结果, 8, 260, 659, 246);
  results->list()->appendColumn(PT("序号"));
  results->list()->appendColumn(PT("提取文本"));
  results->list()->appendColumn(PT("子文本"));
  results->setColumnWidth(0, 50);
  results->setColumnWidth(1, 100);
  results->setColumnWidth(2, 150);
  results->setSelectionMode(QAbstractItemView::ExtendedSelection);
  results->list()->setTitleColor(1, MatchColor(0));
}

void MainWindow::BuildReplacementTab(QWidget* page) {
  QFrame* box = Place<QFrame>(page, ctl::框2, 0, 0, 679, 514);
  AddLabel(box, ctl::标签5, {8, 8, 659, 24}, "要替换的文本", false);
  AddEditButtons(box, 8, ctl::标签27, ctl::标签20, ctl::标签21);
  AddTextBox(box, ctl::编辑框替换文本, {8, 31, 659, 105});
  Place<SplitterBar>(box, ctl::分隔条_替换1, 8, 136, 648, 12);
  AddLabel(box, ctl::标签6, {8, 148, 659, 24}, "匹配表达式", false);
  AddEditButtons(box, 148, ctl::标签25, ctl::标签14, ctl::标签15);
  AddTextBox(box, ctl::编辑框匹配表达式, {8, 171, 659, 54});
  Place<SplitterBar>(box, ctl::分隔条_替换2, 8, 225, 648, 12);
  AddLabel(box, ctl::标签4, {8, 237, 659, 24}, "替换表达式", false);
  AddEditButtons(box, 237, ctl::标签24, ctl::标签16, ctl::标签17);
  AddTextBox(box, ctl::编辑框替换表达式, {8, 260, 659, 54});
  Place<SplitterBar>(box, ctl::分隔条_替换3, 8, 314, 648, 12);
  AddLabel(box, ctl::标签7, {8, 326, 659, 24}, "替换结果", false);
  AddLabel(box, ctl::标签替换, {8, 326, 127, 24}, "替换", true);
  AddLabel(box, ctl::标签18, {134, 326, 64, 24}, "复制", true);
  AddLabel(box, ctl::标签批量替换, {540, 326, 127, 24}, "批量替换..", true);
  AddTextBox(box, ctl::编辑框替换结果, {8, 349, 659, 155});
}

void MainWindow::BuildSyntaxTab(QWidget* page) {
  QFrame* box = Place<QFrame>(page, ctl::框3, 0, 0, 839, 514);
  ListView* syntax = Place<ListView>(box, ctl::语法, 8, 9, 807, 497);
  syntax->list()->appendColumn(PT("表达式"));
  syntax->list()->appendColumn(PT("注释（右键单击可以复制表达式）"));
  syntax->setColumnWidth(0, 50);
  syntax->setColumnWidth(1, 50);
}

void MainWindow::Bind() {
  connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::TabChanged);
  connect(Control<Label>(this, ctl::标签提取), &Label::leftPressed, this, [this] { RunExtraction(); });
  connect(Control<Label>(this, ctl::标签替换), &Label::leftPressed, this, [this] { RunReplacement(); });
  // Every edit re-runs its tab when "自动执行" is ticked, also edits made by the program.
  const std::pair<const char*, void (MainWindow::*)()> autoRuns[] = {
      {ctl::编辑框提取文本, &MainWindow::RunExtraction},  {ctl::编辑框提取表达式, &MainWindow::RunExtraction},
      {ctl::编辑框替换文本, &MainWindow::RunReplacement}, {ctl::编辑框匹配表达式, &MainWindow::RunReplacement},
      {ctl::编辑框替换表达式, &MainWindow::RunReplacement}};
  // Queued: a run lays marks and problem marks, which own cursors of the very document
  // that is still inside its change here; a burst of edits also makes one run.
  for (auto [name, run] : autoRuns) {
    const bool extraction = run == &MainWindow::RunExtraction;
    connect(Control<TextBox>(this, name), &QPlainTextEdit::textChanged, this, [this, run, extraction] {
      bool& pending = extraction ? extractionQueued_ : replacementQueued_;
      // Texts set while the window is made (restored ones) start no run.
      if (!Runs().MainWindowReady || !Ticked(ctl::选择框自动执行) || pending) return;
      pending = true;
      // Busy from the edit on, until the run it starts is complete.
      HoldBusyCursor(&pending, true);
      QMetaObject::invokeMethod(
          this,
          [this, run, &pending] {
            pending = false;
            if (Ticked(ctl::选择框自动执行)) (this->*run)();
            HoldBusyCursor(&pending, false);
          },
          Qt::QueuedConnection);
    });
  }
  for (const char* name : {ctl::选择框忽略大小写, ctl::选择框多行模式, ctl::选择框单行模式, ctl::选择框扩展模式, ctl::选择框替换全部,
                           ctl::选择框矫正换行, ctl::选择框自动执行})
    connect(Control<QCheckBox>(this, name), &QCheckBox::clicked, this, &MainWindow::RunCurrentTab);
  BindCopyPasteClear();
  for (bool extraction : {true, false}) {
    Label* batch = Control<Label>(this, extraction ? ctl::标签批量提取 : ctl::标签批量替换);
    connect(batch, &Label::leftPressed, this,
            [this, extraction](int, int, int keys) { BatchLabelPressed(this, *batchJobs_, extraction, false, keys); });
    connect(batch, &Label::rightPressed, this,
            [this, extraction](int, int, int keys) { BatchLabelPressed(this, *batchJobs_, extraction, true, keys); });
  }
  BindSyntaxHelp(this);
  BindExpressionLibrary(this);
  BindTutorialLinks(this);
  for (const char* name : {ctl::分隔条_提取1, ctl::分隔条_提取2, ctl::分隔条_替换1, ctl::分隔条_替换2, ctl::分隔条_替换3}) {
    SplitterBar* bar = Control<SplitterBar>(this, name);
    connect(bar, &SplitterBar::dragged, this, [this, bar](int, int after) {
      bar->move(bar->x(), after);
      LayoutMainWindow();
    });
  }
}

void MainWindow::BindCopyPasteClear() {
  enum Action { kClear, kPaste, kCopy };
  const struct {
    const char* label;
    Action action;
    const char* box;
  } labels[] = {
      {ctl::标签23, kClear, ctl::编辑框提取文本},   {ctl::标签10, kPaste, ctl::编辑框提取文本},   {ctl::标签11, kCopy, ctl::编辑框提取文本},
      {ctl::标签22, kClear, ctl::编辑框提取表达式}, {ctl::标签8, kPaste, ctl::编辑框提取表达式},  {ctl::标签9, kCopy, ctl::编辑框提取表达式},
      {ctl::标签27, kClear, ctl::编辑框替换文本},   {ctl::标签20, kPaste, ctl::编辑框替换文本},   {ctl::标签21, kCopy, ctl::编辑框替换文本},
      {ctl::标签25, kClear, ctl::编辑框匹配表达式}, {ctl::标签14, kPaste, ctl::编辑框匹配表达式}, {ctl::标签15, kCopy, ctl::编辑框匹配表达式},
      {ctl::标签24, kClear, ctl::编辑框替换表达式}, {ctl::标签16, kPaste, ctl::编辑框替换表达式}, {ctl::标签17, kCopy, ctl::编辑框替换表达式},
      {ctl::标签18, kCopy, ctl::编辑框替换结果},
  };
  for (const auto& l : labels) {
    Label* label = Control<Label>(this, l.label);
    TextBox* box = Control<TextBox>(this, l.box);
    const Action action = l.action;
    connect(label, &Label::leftPressed, this, [this, label, box, action] {
      switch (action) {
        case kClear: box->setText({}); break;
        case kPaste: box->setText(PastedText()); break;
        case kCopy:
          SetClipboardText(box->text());
          ShowCopiedFeedback(label);
          break;
      }
    });
  }
  connect(Control<Label>(this, ctl::标签13), &Label::leftPressed, this, &MainWindow::CopyResultRows);
  ListView* results = Control<ListView>(this, ctl::提取结果);
  connect(results, &ListView::copyPressed, this, &MainWindow::CopyResultRows);
  // The match of the row that becomes current is shown in the sample text.
  connect(results->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
    if (now.isValid()) MatchMarks::Of(Control<TextBox>(this, ctl::编辑框提取文本))->SelectRow(now.row());
  });
  connect(results, &ListView::rightClickedCell, this,
          [this](int row, int column, QPoint at) { ResultMenu(row, column, at.isNull() ? QPoint(1, 1) : at); });
  connect(Control<Label>(this, ctl::标签19), &Label::leftPressed, this, &MainWindow::EditOutputTemplate);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (store_) SaveMainWindow(*store_, this);
  QWidget::closeEvent(event);
}

void MainWindow::Created() {
  FillSyntaxHelp(this);
  LoadExpressionLibrary(this, Runs().runDirectory);
  if (store_) RestoreMainWindow(*store_, this);
  QComboBox* library = Control<QComboBox>(this, ctl::组合框经典正则);
  if (library->currentIndex() == -1 && library->count() > 0) library->setCurrentIndex(0);
  TabChanged();
  Runs().MainWindowReady = true;
  setWindowTitle(ToQString(MainWindowTitle()));
}

void MainWindow::TabChanged() {
  const int i = tabs_->currentIndex();
  Control<QWidget>(this, ctl::框4)->setVisible(i < 2);
  Control<QWidget>(this, ctl::选择框替换全部)->setEnabled(i != 0);
}

bool MainWindow::Ticked(const char* name) const {
  const QCheckBox* box = Control<QCheckBox>(this, name);
  return box && box->isChecked();
}

void MainWindow::RunExtraction() { zk::RunExtraction(this, *extractionJobs_); }

void MainWindow::RunReplacement() { zk::RunReplacement(this, *replacementJobs_); }

void MainWindow::RunCurrentTab() {
  if (!Ticked(ctl::选择框自动执行)) return;
  if (tabs_->currentIndex() == 0) RunExtraction();
  else RunReplacement();
}

std::string MainWindow::RenderResultRows() const {
  const ListView* view = Control<ListView>(this, ctl::提取结果);
  std::vector<int> rows = view->selectedRowIndexes();
  if (rows.size() < 2) {
    rows.resize(view->list()->rows());
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) rows[r] = r;
  }
  return RenderResultRows(rows);
}

std::string MainWindow::RenderResultRows(const std::vector<int>& rows) const {
  const std::string outputTemplate = Tag(Control<QWidget>(this, ctl::标签19));
  const ListModel* table = Control<ListView>(this, ctl::提取结果)->list();
  std::string out;
  std::string line;
  std::string scratch;
  for (int r : rows) {
    if (r < 0 || r >= table->rows()) continue;
    line.clear();
    RenderTemplateTo(outputTemplate, table->columns(), [table, r](int c) { return table->cellView(r, c); }, line,
                     scratch);
    // Rows that render empty before the first line leave no trace; later ones give empty lines.
    if (!out.empty()) out += "\r\n";
    out += line;
  }
  return out;
}

QMenu* MainWindow::ResultMenu(int row, int column, QPoint globalPos) {
  const ListModel* table = Control<ListView>(this, ctl::提取结果)->list();
  if (row < 0 || row >= table->rows()) return nullptr;
  QMenu* menu = new QMenu(this);
  menu->setObjectName(QU("结果右键菜单"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto add = [this, menu](const char* caption, std::string text) {
    connect(menu->addAction(QU(caption)), &QAction::triggered, this,
            [text = std::move(text)] { SetClipboardText(text); });
  };
  if (column >= 0) add("复制单元格", table->cell(row, column));
  std::string cells;
  for (int c = 0; c < table->columns(); ++c) {
    if (c > 0) cells += '\t';
    cells += table->cellView(row, c);
  }
  add("复制整行（制表符分隔）", std::move(cells));
  add("复制匹配文本", table->cell(row, 1));
  if (!globalPos.isNull()) menu->popup(globalPos);
  return menu;
}

void MainWindow::CopyResultRows() {
  SetClipboardText(RenderResultRows());
  ShowCopiedFeedback(Control<Label>(this, ctl::标签13));
}

void MainWindow::EditOutputTemplate() {
  QWidget* label = Control<QWidget>(this, ctl::标签19);
  std::string result;
  TextEntryOptions dialog;
  dialog.initialText = Tag(label);
  dialog.prompt = PT("请输入要复制的列：## 序号列，#0 提取文本列，子文本列按顺序引用 #1 #2 #3 ...\r\n"
                     "可以多列组合引用（批量提取时使用这里的设置格式输出保存）：");
  dialog.result = &result;
  dialog.bodyHeight = 50;
  if (ShowTextEntryDialog(dialog)) SetTag(label, result);
}

void MainWindow::ShowCopiedFeedback(Label* label) {
  static const QString kTimerName = QU("已复制计时");
  QTimer* timer = label->findChild<QTimer*>(kTimerName, Qt::FindDirectChildrenOnly);
  if (!timer) {
    timer = new QTimer(label);
    timer->setObjectName(kTimerName);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);  // a coarse one may end the second early
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, label, [label] { label->setCaption(PT("复制")); });
  }
  label->setCaption(PT("已复制"));
  timer->start();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && tabs_ && watched == tabs_->currentWidget()) LayoutMainWindow();
  return QWidget::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutMainWindow();
}

void MainWindow::LayoutMainWindow() {
  if (!tabs_) return;
  auto at = [this](const char* name) { return Control<QWidget>(this, name); };
  auto setTop = [](QWidget* w, int top) { w->move(w->x(), top); };
  auto setHeight = [](QWidget* w, int h) { w->resize(w->width(), std::max(0, h)); };
  auto setWidth = [](QWidget* w, int width) { w->resize(std::max(0, width), w->height()); };
  const int W = width();
  const int H = height();
  QWidget* base = at(ctl::图片框底座);
  base->setGeometry(0, 0, W, base->height());
  QWidget* rule = at(ctl::标签12);
  rule->setGeometry(0, 88, W, rule->height());
  tabs_->setGeometry(0, base->height() + 10, W, std::max(0, H - (base->height() + 10)));
  // The pages sit below the tab row; each shape box fills the page on show.
  const QSize page = tabs_->currentWidget()->size();
  for (const char* name : {ctl::框1, ctl::框2, ctl::框3}) at(name)->setGeometry(0, 0, page.width(), page.height());
  auto chain = [&](const char* splitter, const char* above, std::initializer_list<const char*> buttons,
                   const char* caption, const char* below) {
    QWidget* s = at(splitter);
    QWidget* b = at(above);
    setHeight(b, s->y() - b->y());
    const int y = s->y() + s->height();
    for (const char* l : buttons) setTop(at(l), y);
    QWidget* c = at(caption);
    setTop(c, y);
    if (below) setTop(at(below), c->y() + c->height() - 1);
    return y;
  };
  chain(ctl::分隔条_提取1, ctl::编辑框提取文本, {ctl::标签22, ctl::标签8, ctl::标签9}, ctl::标签1, ctl::编辑框提取表达式);
  int y = chain(ctl::分隔条_提取2, ctl::编辑框提取表达式, {ctl::标签13, ctl::标签19, ctl::标签提取}, ctl::标签3, nullptr);
  setTop(at(ctl::标签批量提取), y);
  QWidget* results = at(ctl::提取结果);
  setTop(results, at(ctl::标签3)->y() + at(ctl::标签3)->height() - 1);
  setHeight(results, at(ctl::框1)->height() - results->y() - 10);

  chain(ctl::分隔条_替换1, ctl::编辑框替换文本, {ctl::标签25, ctl::标签14, ctl::标签15}, ctl::标签6, ctl::编辑框匹配表达式);
  chain(ctl::分隔条_替换2, ctl::编辑框匹配表达式, {ctl::标签24, ctl::标签16, ctl::标签17}, ctl::标签4, ctl::编辑框替换表达式);
  y = chain(ctl::分隔条_替换3, ctl::编辑框替换表达式, {ctl::标签18, ctl::标签替换, ctl::标签7}, ctl::标签7, ctl::编辑框替换结果);
  setTop(at(ctl::标签批量替换), y);
  QWidget* result = at(ctl::编辑框替换结果);
  setHeight(result, at(ctl::框2)->height() - result->y() - 10);

  const int M = at(ctl::框1)->width() - 2 * at(ctl::编辑框提取文本)->x();
  for (const char* name :
       {ctl::编辑框提取文本, ctl::编辑框提取表达式, ctl::提取结果, ctl::标签1, ctl::标签2, ctl::标签3, ctl::标签4, ctl::标签5, ctl::标签6, ctl::标签7,
        ctl::编辑框替换文本, ctl::编辑框匹配表达式, ctl::编辑框替换表达式, ctl::编辑框替换结果, ctl::语法, ctl::分隔条_提取1,
        ctl::分隔条_提取2, ctl::分隔条_替换1, ctl::分隔条_替换2, ctl::分隔条_替换3})
    setWidth(at(name), M);
  QWidget* batchReplace = at(ctl::标签批量替换);
  batchReplace->move(at(ctl::标签7)->x() + at(ctl::标签7)->width() - batchReplace->width(), batchReplace->y());
  QWidget* batchExtract = at(ctl::标签批量提取);
  batchExtract->move(at(ctl::标签3)->x() + at(ctl::标签3)->width() - batchExtract->width(), batchExtract->y());
  QWidget* syntax = at(ctl::语法);
  setHeight(syntax, at(ctl::框3)->height() - syntax->y() - 10);
  LimitSplitterDrags();
  UpdateMinimumSize();
}

namespace {

// A page's chain of splitters, each with the box above it and the caption below it,
// and the last box of the page.
struct SplitterChain {
  const char* splitters[3];
  const char* above[3];
  const char* captions[3];
  int count;
  const char* last;
};

const SplitterChain kChains[] = {
    {{ctl::分隔条_提取1, ctl::分隔条_提取2}, {ctl::编辑框提取文本, ctl::编辑框提取表达式}, {ctl::标签1, ctl::标签3}, 2,
     ctl::提取结果},
    {{ctl::分隔条_替换1, ctl::分隔条_替换2, ctl::分隔条_替换3},
     {ctl::编辑框替换文本, ctl::编辑框匹配表达式, ctl::编辑框替换表达式},
     {ctl::标签6, ctl::标签4, ctl::标签7},
     3,
     ctl::编辑框替换结果},
};

int MinimumBoxHeight(const QWidget* box) {
  if (const auto* text = qobject_cast<const TextBox*>(box)) return text->minimumUsableHeight();
  if (const auto* list = qobject_cast<const ListView*>(box))
    return list->horizontalHeader()->sizeHint().height() + list->verticalHeader()->defaultSectionSize() +
           2 * list->frameWidth();
  return 24;
}

}  // namespace

// No drag may leave a box above or below a splitter less than one text row.
void MainWindow::LimitSplitterDrags() {
  auto at = [this](const char* name) { return Control<QWidget>(this, name); };
  const int pageHeight = at(ctl::框1)->height();
  for (const SplitterChain& chain : kChains) {
    QWidget* last = at(chain.last);
    for (int i = 0; i < chain.count; ++i) {
      SplitterBar* bar = Control<SplitterBar>(this, chain.splitters[i]);
      const QWidget* above = at(chain.above[i]);
      const int below = bar->height() + at(chain.captions[i])->height() - 1;  // from the bar's top to the next box
      const int minimum = above->y() + MinimumBoxHeight(above);
      const int maximum = i + 1 < chain.count
                              ? at(chain.splitters[i + 1])->y() - below - MinimumBoxHeight(at(chain.above[i + 1]))
                              : pageHeight - 10 - below - MinimumBoxHeight(last);
      bar->setDragLimits(minimum, maximum);
    }
  }
}

int MainWindow::PageHeightFor(int windowHeight) const {
  const QWidget* current = tabs_->currentWidget();
  const int tabChrome = current && current->height() > 0 && tabs_->height() > current->height()
                            ? tabs_->height() - current->height()
                            : tabs_->tabBar()->sizeHint().height() + 4;
  return windowHeight - (Control<QWidget>(this, ctl::图片框底座)->height() + 10) - tabChrome;
}

void MainWindow::FitSplitters() {
  auto at = [this](const char* name) { return Control<QWidget>(this, name); };
  int windowHeight = height();
  if (isMaximized())
    if (const QScreen* s = screen()) windowHeight = s->availableGeometry().height();
  const int pageHeight = PageHeightFor(windowHeight);
  for (const SplitterChain& chain : kChains) {
    const int n = chain.count;
    std::vector<int> top(n), below(n), minimum(n + 1);
    for (int i = 0; i < n; ++i) {
      const QWidget* bar = at(chain.splitters[i]);
      top[i] = bar->y();
      below[i] = bar->height() + at(chain.captions[i])->height() - 1;
      minimum[i] = MinimumBoxHeight(at(chain.above[i]));
    }
    minimum[n] = MinimumBoxHeight(at(chain.last));
    // Down from the last splitter: room for every box below; then up from the first: room above,
    // which wins when the window is too small for both.
    int high = pageHeight - 10 - below[n - 1] - minimum[n];
    for (int i = n - 1; i >= 0; --i) {
      top[i] = std::min(top[i], high);
      if (i > 0) high = top[i] - below[i - 1] - minimum[i];
    }
    int low = at(chain.above[0])->y() + minimum[0];
    for (int i = 0; i < n; ++i) {
      top[i] = std::max(top[i], low);
      if (i + 1 < n) low = top[i] + below[i] + minimum[i + 1];
    }
    for (int i = 0; i < n; ++i) {
      QWidget* bar = at(chain.splitters[i]);
      bar->move(bar->x(), top[i]);
    }
  }
  LayoutMainWindow();
}

void MainWindow::UpdateMinimumSize() {
  if (!tabs_) return;
  auto at = [this](const char* name) { return Control<QWidget>(this, name); };
  int page = 0;
  for (const SplitterChain& chain : kChains) {
    const QWidget* bar = at(chain.splitters[chain.count - 1]);
    const int below = bar->height() + at(chain.captions[chain.count - 1])->height() - 1;
    page = std::max(page, bar->y() + below + MinimumBoxHeight(at(chain.last)) + 10);
  }
  int height = page + (this->height() - PageHeightFor(this->height()));
  if (const QScreen* s = screen()) height = std::min(height, s->availableGeometry().height());
  // The header's controls reach to the design width.
  setMinimumSize(kDesignWidth, height);
}

void MainWindow::BounceLogo() {
  QWidget* logo = Control<QWidget>(this, ctl::图片Zelk软件);
  const QWidget* home = Control<QWidget>(this, ctl::图片软件主页);
  const QWidget* link = Control<QWidget>(this, ctl::超级链接框2);
  if (logoMovingLeft_) {
    logo->move(logo->x() - 1, logo->y());
    if (logo->x() < home->x() + home->width() + 20) logoMovingLeft_ = false;
  } else {
    logo->move(logo->x() + 1, logo->y());
    if (logo->x() + logo->width() > link->x() - 20) logoMovingLeft_ = true;
  }
}

}  // namespace zk
