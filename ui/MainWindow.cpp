#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLinearGradient>
#include <QPointer>
#include <QThread>
#include <QPainter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include "core/ExpressionList.h"
#include "core/LineBreaks.h"
#include "core/OutputTemplate.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "ui/Dialogs.h"
#include "ui/TextEntryDialog.h"
#include "ui/Toolkit.h"

namespace zk {

bool MainWindowReady = false;
bool extractionRunning = false;
bool restartRequested = false;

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

QPixmap HeaderPicture(int width, int height) {
  QPixmap pm(width, height);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, height);
  g.setColorAt(0, QColor(0xF7, 0xFA, 0xFF));
  g.setColorAt(1, QColor(0xDD, 0xE8, 0xF6));
  p.fillRect(pm.rect(), g);
  return pm;
}

QIcon LogoPicture(int width, int height) {
  QPixmap pm(width, height);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x2B, 0x6C, 0xB0));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 6, height - 12, height - 12), 10, 10);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(height / 2);
  p.setFont(f);
  p.drawText(QRectF(2, 6, height - 12, height - 12), Qt::AlignCenter, QU(".*"));
  p.setPen(QColor(0x1F, 0x3A, 0x5F));
  f.setPixelSize(height / 3);
  p.setFont(f);
  p.drawText(QRectF(height - 4, 0, width - height + 4, height), Qt::AlignVCenter | Qt::AlignLeft,
             QU("正则星盘"));
  return QIcon(pm);
}

QIcon HomePicture(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x2B, 0x6C, 0xB0), 3));
  p.setBrush(QColor(0xE8, 0xF1, 0xFB));
  const QPointF roof[] = {{size * 0.5, size * 0.15}, {size * 0.88, size * 0.5}, {size * 0.12, size * 0.5}};
  p.drawPolygon(roof, 3);
  p.drawRect(QRectF(size * 0.22, size * 0.5, size * 0.56, size * 0.36));
  return QIcon(pm);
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
  setObjectName(QU("主窗口"));
  setWindowTitle(QU("Zelk·正则星盘"));
  // Design size of the client area: the tab control reaches 1013 wide and down to 661.
  setGeometry(50, 50, 1013, 661);
  BuildHeader();
  tabs_ = Place<QTabWidget>(this, "选择夹", 0, 94, 1013, 567);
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
  Bind();
}

void MainWindow::BuildHeader() {
  QLabel* base = Place<QLabel>(this, "图片框底座", 0, 0, 1104, 90);
  base->setPixmap(HeaderPicture(1104, 90));
  QLabel* rule = Place<QLabel>(base, "标签12", -1, 88, 1643, 2);
  rule->setAutoFillBackground(true);
  QPalette rp = rule->palette();
  rp.setColor(QPalette::Window, QColor(0x2B, 0x6C, 0xB0));
  rule->setPalette(rp);

  QTimer* timer = new QTimer(this);
  timer->setObjectName(QU("时钟官网"));
  timer->setInterval(20);
  connect(timer, &QTimer::timeout, this, &MainWindow::BounceLogo);
  timer->start();

  AddLabel(base, "标签28", {782, 19, 130, 24}, "批处理文件编码：", false)->setFrameShape(QFrame::NoFrame);
  QComboBox* encoding = Place<QComboBox>(base, "组合框文件编码", 910, 19, 88, 24);
  for (const char* item : {"自动识别", "GBK", "UTF-8", "Unicode", "Unicode be"}) encoding->addItem(QU(item));
  AddLabel(base, "标签30", {782, 51, 130, 24}, "批处理文件过滤：", false)->setFrameShape(QFrame::NoFrame);
  Place<LineBox>(base, "编辑框过滤", 910, 51, 88, 24)->setText(PT("*.*"));

  auto link = [&](const char* name, QRect r, const char* caption) {
    Label* l = AddLabel(base, name, r, caption, false);
    l->setFrameShape(QFrame::NoFrame);
    l->setText(QU("<a href=\"#\">") + QU(caption) + QU("</a>"));
    l->setTextFormat(Qt::RichText);
    l->setCursor(Qt::PointingHandCursor);
    return l;
  };
  link("超级链接框2", {518, 19, 240, 24}, "入门：正则表达式30分钟入门教程");
  link("超级链接框3", {518, 51, 240, 24}, "进阶：揭开正则表达式的神秘面纱");
  QToolButton* logo = AddPictureButton(base, "图片Zelk软件", {224, 12, 195, 64}, LogoPicture(195, 64));
  connect(logo, &QToolButton::clicked, this, [] { GetDialogs().OpenWithShell(kMakerHomePage); });
  Label* homeText = link("文字软件主页", {16, 64, 64, 24}, "软件主页");
  homeText->setProperty("address", QU(kProductPage));
  connect(homeText, &Label::leftPressed, this, [homeText] {
    GetDialogs().OpenWithShell(FromQString(homeText->property("address").toString()));
  });
  QToolButton* home = AddPictureButton(base, "图片软件主页", {16, 0, 64, 64}, HomePicture(64));
  connect(home, &QToolButton::clicked, this, [homeText] {
    GetDialogs().OpenWithShell(FromQString(homeText->property("address").toString()));
  });
}

void MainWindow::BuildOptionRow() {
  QFrame* row = Place<QFrame>(this, "框4", 266, 99, 766, 30);
  QComboBox* library = Place<QComboBox>(row, "组合框经典正则", 8, 4, 158, 23);
  library->setPlaceholderText(QU("经典正则表达式"));
  struct Box {
    const char* name;
    int left, width;
    const char* caption;
    bool ticked;
  } boxes[] = {{"选择框忽略大小写", 182, 88, "无大小写", true}, {"选择框多行模式", 271, 55, "多行", true},
               {"选择框单行模式", 328, 55, "单行", false},   {"选择框扩展模式", 386, 55, "扩展", false},
               {"选择框替换全部", 447, 88, "替换全部", true}, {"选择框矫正换行", 536, 86, "矫正换行", false},
               {"选择框自动执行", 651, 85, "自动执行", true}};
  for (const Box& b : boxes) {
    QCheckBox* c = Place<QCheckBox>(row, b.name, b.left, 0, b.width, 30);
    c->setText(QU(b.caption));
    c->setChecked(b.ticked);
  }
  row->raise();
}

void MainWindow::BuildExtractionTab(QWidget* page) {
  QFrame* box = Place<QFrame>(page, "框1", 0, 0, 711, 514);
  AddLabel(box, "标签2", {8, 8, 659, 24}, "要提取的文本", false);
  AddEditButtons(box, 8, "标签23", "标签10", "标签11");
  AddTextBox(box, "编辑框提取文本", {8, 31, 659, 105});
  Place<SplitterBar>(box, "分隔条_提取1", 8, 136, 648, 12);
  AddLabel(box, "标签1", {8, 148, 659, 24}, "提取表达式", false);
  AddEditButtons(box, 148, "标签22", "标签8", "标签9");
  AddTextBox(box, "编辑框提取表达式", {8, 171, 659, 54});
  Place<SplitterBar>(box, "分隔条_提取2", 8, 225, 648, 12);
  AddLabel(box, "标签3", {8, 237, 659, 24}, "提取结果", false);
  AddLabel(box, "标签提取", {8, 237, 127, 24}, "提取", true);
  AddLabel(box, "标签13", {134, 237, 64, 24}, "复制", true);
  AddLabel(box, "标签19", {197, 237, 64, 24}, "格式..", true)->setProperty("tag", QU("#0"));
  AddLabel(box, "标签批量提取", {540, 237, 127, 24}, "批量提取..", true);
  ListView* results = Place<ListView>(box, "提取结果", 8, 260, 659, 246);
  results->list()->appendColumn(PT("序号"));
  results->list()->appendColumn(PT("提取文本"));
  results->list()->appendColumn(PT("子文本"));
  results->setColumnWidth(0, 50);
  results->setColumnWidth(1, 100);
  results->setColumnWidth(2, 150);
}

void MainWindow::BuildReplacementTab(QWidget* page) {
  QFrame* box = Place<QFrame>(page, "框2", 0, 0, 679, 514);
  AddLabel(box, "标签5", {8, 8, 659, 24}, "要替换的文本", false);
  AddEditButtons(box, 8, "标签27", "标签20", "标签21");
  AddTextBox(box, "编辑框替换文本", {8, 31, 659, 105});
  Place<SplitterBar>(box, "分隔条_替换1", 8, 136, 648, 12);
  AddLabel(box, "标签6", {8, 148, 659, 24}, "匹配表达式", false);
  AddEditButtons(box, 148, "标签25", "标签14", "标签15");
  AddTextBox(box, "编辑框匹配表达式", {8, 171, 659, 54});
  Place<SplitterBar>(box, "分隔条_替换2", 8, 225, 648, 12);
  AddLabel(box, "标签4", {8, 237, 659, 24}, "替换表达式", false);
  AddEditButtons(box, 237, "标签24", "标签16", "标签17");
  AddTextBox(box, "编辑框替换表达式", {8, 260, 659, 54});
  Place<SplitterBar>(box, "分隔条_替换3", 8, 314, 648, 12);
  AddLabel(box, "标签7", {8, 326, 659, 24}, "替换结果", false);
  AddLabel(box, "标签替换", {8, 326, 127, 24}, "替换", true);
  AddLabel(box, "标签18", {134, 326, 64, 24}, "复制", true);
  AddLabel(box, "标签批量替换", {540, 326, 127, 24}, "批量替换..", true);
  AddTextBox(box, "编辑框替换结果", {8, 349, 659, 155});
}

void MainWindow::BuildSyntaxTab(QWidget* page) {
  QFrame* box = Place<QFrame>(page, "框3", 0, 0, 839, 514);
  ListView* syntax = Place<ListView>(box, "语法", 8, 9, 807, 497);
  syntax->list()->appendColumn(PT("表达式"));
  syntax->list()->appendColumn(PT("注释（右键单击可以复制表达式）"));
  syntax->setColumnWidth(0, 50);
  syntax->setColumnWidth(1, 50);
}

void MainWindow::Bind() {
  connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::TabChanged);
  connect(Control<Label>(this, "标签提取"), &Label::leftPressed, this, [this] { RunExtraction(); });
  connect(Control<Label>(this, "标签替换"), &Label::leftPressed, this, [this] { RunReplacement(); });
  // Every edit re-runs its tab when "自动执行" is ticked, also edits made by the program.
  const std::pair<const char*, void (MainWindow::*)()> autoRuns[] = {
      {"编辑框提取文本", &MainWindow::RunExtraction},  {"编辑框提取表达式", &MainWindow::RunExtraction},
      {"编辑框替换文本", &MainWindow::RunReplacement}, {"编辑框匹配表达式", &MainWindow::RunReplacement},
      {"编辑框替换表达式", &MainWindow::RunReplacement}};
  for (auto [name, run] : autoRuns) {
    connect(Control<TextBox>(this, name), &QPlainTextEdit::textChanged, this, [this, run] {
      if (Ticked("选择框自动执行")) (this->*run)();
    });
  }
  for (const char* name : {"选择框忽略大小写", "选择框多行模式", "选择框单行模式", "选择框扩展模式", "选择框替换全部",
                           "选择框矫正换行", "选择框自动执行"})
    connect(Control<QCheckBox>(this, name), &QCheckBox::clicked, this, &MainWindow::RunCurrentTab);
  BindCopyPasteClear();
  for (const char* name : {"分隔条_提取1", "分隔条_提取2", "分隔条_替换1", "分隔条_替换2", "分隔条_替换3"}) {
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
      {"标签23", kClear, "编辑框提取文本"},   {"标签10", kPaste, "编辑框提取文本"},   {"标签11", kCopy, "编辑框提取文本"},
      {"标签22", kClear, "编辑框提取表达式"}, {"标签8", kPaste, "编辑框提取表达式"},  {"标签9", kCopy, "编辑框提取表达式"},
      {"标签27", kClear, "编辑框替换文本"},   {"标签20", kPaste, "编辑框替换文本"},   {"标签21", kCopy, "编辑框替换文本"},
      {"标签25", kClear, "编辑框匹配表达式"}, {"标签14", kPaste, "编辑框匹配表达式"}, {"标签15", kCopy, "编辑框匹配表达式"},
      {"标签24", kClear, "编辑框替换表达式"}, {"标签16", kPaste, "编辑框替换表达式"}, {"标签17", kCopy, "编辑框替换表达式"},
      {"标签18", kCopy, "编辑框替换结果"},
  };
  for (const auto& l : labels) {
    Label* label = Control<Label>(this, l.label);
    TextBox* box = Control<TextBox>(this, l.box);
    const Action action = l.action;
    connect(label, &Label::leftPressed, this, [this, label, box, action] {
      switch (action) {
        case kClear: box->setText({}); break;
        case kPaste: box->setText(ClipboardText()); break;
        case kCopy:
          SetClipboardText(box->text());
          ShowCopiedFeedback(label);
          break;
      }
    });
  }
  connect(Control<Label>(this, "标签13"), &Label::leftPressed, this, &MainWindow::CopyResultRows);
  connect(Control<Label>(this, "标签19"), &Label::leftPressed, this, &MainWindow::EditOutputTemplate);
}

void MainWindow::Created() {
  QComboBox* library = Control<QComboBox>(this, "组合框经典正则");
  if (library->currentIndex() == -1 && library->count() > 0) library->setCurrentIndex(0);
  TabChanged();
  MainWindowReady = true;
  setWindowTitle(ToQString(MainWindowTitle()));
}

void MainWindow::TabChanged() {
  const int i = tabs_->currentIndex();
  Control<QWidget>(this, "框4")->setVisible(i < 2);
  Control<QWidget>(this, "选择框替换全部")->setEnabled(i != 0);
}

bool MainWindow::Ticked(const char* name) const {
  const QCheckBox* box = Control<QCheckBox>(this, name);
  return box && box->isChecked();
}

void MainWindow::CompileWithOptions(RegexEngine& engine, const std::string& expression) const {
  engine.Compile(expression, Ticked("选择框忽略大小写"), Ticked("选择框多行模式"), Ticked("选择框替换全部"),
                 Ticked("选择框单行模式"), Ticked("选择框扩展模式"));
}

void MainWindow::RunExtraction() {
  if (!MainWindowReady) return;
  TextBox* expressionBox = Control<TextBox>(this, "编辑框提取表达式");
  if (expressionBox->text().empty()) return;
  if (extractionRunning) {
    restartRequested = true;
    return;
  }
  extractionRunning = true;
  RegexEngine engine;
  engine.SetEventPump([] { ProcessPendingEvents(); });
  ListView* view = Control<ListView>(this, "提取结果");
  ListModel* table = view->list();
  Label* caption = Control<Label>(this, "标签3");
  // Rows first: dropping columns of a full table would move every cell.
  table->clearRows();
  for (int c = table->columns() - 1; c >= 2; --c) table->deleteColumn(c);

  const std::vector<std::string> expressions = SplitExpressions(expressionBox->text());
  std::string sample = Control<TextBox>(this, "编辑框提取文本")->text();
  if (Ticked("选择框矫正换行")) sample = CorrectLineBreaks(sample);

  long long total = 0;
  for (std::string expression : expressions) {
    TrimTrailingBars(expression);
    if (expression.empty()) continue;
    CompileWithOptions(engine, expression);
    total += engine.SearchAll(sample);
    const int groups = engine.GroupCount();
    if (total == 0) {
      caption->setCaption(PT("提取结果 - 完全没有匹配项目"));
      caption->setTextColor(255);
    } else {
      caption->setTextColor(0);
      caption->setCaption(PT("提取结果 - 提取数量:") + std::to_string(total) + PT(",子文本数量:") +
                          std::to_string(groups));
    }
    std::vector<std::string> titles;
    for (int n = 1; n <= groups; ++n) titles.push_back(PT("子文本 (") + std::to_string(n) + ")");
    const std::shared_ptr<const MatchList> matches = engine.Matches();
    const int count = matches ? matches->Count() : 0;
    for (int k = 1; k <= count; ++k) {
      ProcessPendingEvents();
      if (restartRequested) {
        restartRequested = false;
        extractionRunning = false;
        RunExtraction();
        return;
      }
      table->appendRow(std::to_string(k));
      matches->AppendText(k, 0, table->buffer());
      table->closeCell(1);
      for (int n = 1; n <= groups; ++n) {
        ProcessPendingEvents();
        if (table->columns() < n + 2) table->appendColumn(titles[n - 1]);
        else table->setTitle(n + 1, titles[n - 1]);
        matches->AppendText(k, n, table->buffer());
        table->closeCell(n + 1);
        ProcessPendingEvents();
      }
    }
  }
  FitColumnWidths(view);
  extractionRunning = false;
}

void MainWindow::RunReplacement() {
  if (!MainWindowReady) return;
  const std::string expressionText = Control<TextBox>(this, "编辑框匹配表达式")->text();
  if (expressionText.empty()) return;
  RegexEngine engine;
  const std::vector<std::string> expressions = SplitExpressions(expressionText);
  const std::vector<std::string> replacements =
      PairReplacements(Control<TextBox>(this, "编辑框替换表达式")->text(), expressions.size());
  std::string working = Control<TextBox>(this, "编辑框替换文本")->text();
  if (Ticked("选择框矫正换行")) working = CorrectLineBreaks(working);
  QPointer<MainWindow> alive(this);
  for (size_t i = 0; i < expressions.size(); ++i) {
    if (expressions[i].empty()) continue;
    CompileWithOptions(engine, expressions[i]);
    working = engine.Replace(working, replacements[i]);
    ProcessPendingEvents(true);
    if (!alive) return;
  }
  Control<TextBox>(this, "编辑框替换结果")->setText(working);
}

void MainWindow::RunCurrentTab() {
  if (!Ticked("选择框自动执行")) return;
  if (tabs_->currentIndex() == 0) RunExtraction();
  else RunReplacement();
}

std::string MainWindow::RenderResultRows() const {
  const std::string outputTemplate = Tag(Control<QWidget>(this, "标签19"));
  const ListModel* table = Control<ListView>(this, "提取结果")->list();
  std::string out;
  std::string line;
  std::string scratch;
  for (int r = 0; r < table->rows(); ++r) {
    line.clear();
    RenderTemplateTo(outputTemplate, table->columns(), [table, r](int c) { return table->cellView(r, c); }, line,
                     scratch);
    // Rows that render empty before the first line leave no trace; later ones give empty lines.
    if (!out.empty()) out += "\r\n";
    out += line;
  }
  return out;
}

void MainWindow::CopyResultRows() {
  SetClipboardText(RenderResultRows());
  ShowCopiedFeedback(Control<Label>(this, "标签13"));
}

void MainWindow::EditOutputTemplate() {
  QWidget* label = Control<QWidget>(this, "标签19");
  std::string result;
  if (ShowTextEntryDialog(Tag(label),
                          PT("请输入要复制的列：## 序号列，#0 提取文本列，子文本列按顺序引用 #1 #2 #3 ...\r\n"
                             "可以多列组合引用（批量提取时使用这里的设置格式输出保存）："),
                          std::nullopt, nullptr, &result, 0, false, 0, 50))
    SetTag(label, result);
}

void MainWindow::ShowCopiedFeedback(Label* label) {
  QPointer<Label> guard(label);
  label->setCaption(PT("已复制"));
  static const bool never = false;
  WaitWithEvents(1000, never);
  if (guard) guard->setCaption(PT("复制"));
}

void MainWindow::WaitWithEvents(int milliseconds, const bool& flag) {
  for (int elapsed = 0; elapsed < milliseconds && !flag; elapsed += 10) {
    QThread::msleep(10);
    ProcessPendingEvents(true);
  }
}

void MainWindow::FitColumnWidths(ListView* list) {
  ListModel* m = list->list();
  m->commit();
  if (m->rows() == 0) return;
  for (int c = 0; c < m->columns(); ++c) {
    const size_t titleBytes = m->title(c).size();
    bool wide = false;
    for (int r = 0; r < m->rows() && !wide; ++r) wide = m->cellView(r, c).size() > titleBytes;
    list->setColumnWidthCode(c, wide ? -1 : -2);
  }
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
  QWidget* base = at("图片框底座");
  base->setGeometry(0, 0, W, base->height());
  QWidget* rule = at("标签12");
  rule->setGeometry(0, 88, W, rule->height());
  tabs_->setGeometry(0, base->height() + 10, W, std::max(0, H - (base->height() + 10)));
  // The pages sit below the tab row; each shape box fills the page on show.
  const QSize page = tabs_->currentWidget()->size();
  for (const char* name : {"框1", "框2", "框3"}) at(name)->setGeometry(0, 0, page.width(), page.height());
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
  chain("分隔条_提取1", "编辑框提取文本", {"标签22", "标签8", "标签9"}, "标签1", "编辑框提取表达式");
  int y = chain("分隔条_提取2", "编辑框提取表达式", {"标签13", "标签19", "标签提取"}, "标签3", nullptr);
  setTop(at("标签批量提取"), y);
  QWidget* results = at("提取结果");
  setTop(results, at("标签3")->y() + at("标签3")->height() - 1);
  setHeight(results, at("框1")->height() - results->y() - 10);

  chain("分隔条_替换1", "编辑框替换文本", {"标签25", "标签14", "标签15"}, "标签6", "编辑框匹配表达式");
  chain("分隔条_替换2", "编辑框匹配表达式", {"标签24", "标签16", "标签17"}, "标签4", "编辑框替换表达式");
  y = chain("分隔条_替换3", "编辑框替换表达式", {"标签18", "标签替换", "标签7"}, "标签7", "编辑框替换结果");
  setTop(at("标签批量替换"), y);
  QWidget* result = at("编辑框替换结果");
  setHeight(result, at("框2")->height() - result->y() - 10);

  const int M = at("框1")->width() - 2 * at("编辑框提取文本")->x();
  for (const char* name :
       {"编辑框提取文本", "编辑框提取表达式", "提取结果", "标签1", "标签2", "标签3", "标签4", "标签5", "标签6", "标签7",
        "编辑框替换文本", "编辑框匹配表达式", "编辑框替换表达式", "编辑框替换结果", "语法", "分隔条_提取1",
        "分隔条_提取2", "分隔条_替换1", "分隔条_替换2", "分隔条_替换3"})
    setWidth(at(name), M);
  QWidget* batchReplace = at("标签批量替换");
  batchReplace->move(at("标签7")->x() + at("标签7")->width() - batchReplace->width(), batchReplace->y());
  QWidget* batchExtract = at("标签批量提取");
  batchExtract->move(at("标签3")->x() + at("标签3")->width() - batchExtract->width(), batchExtract->y());
  QWidget* syntax = at("语法");
  setHeight(syntax, at("框3")->height() - syntax->y() - 10);
}

void MainWindow::BounceLogo() {
  QWidget* logo = Control<QWidget>(this, "图片Zelk软件");
  const QWidget* home = Control<QWidget>(this, "图片软件主页");
  const QWidget* link = Control<QWidget>(this, "超级链接框2");
  if (logoMovingLeft_) {
    logo->move(logo->x() - 1, logo->y());
    if (logo->x() < home->x() + home->width() + 20) logoMovingLeft_ = false;
  } else {
    logo->move(logo->x() + 1, logo->y());
    if (logo->x() + logo->width() > link->x() - 20) logoMovingLeft_ = true;
  }
}

}  // namespace zk
