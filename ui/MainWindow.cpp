/*
 * Builds the main window from controls placed at fixed design positions, then hands the work of
 * each page to its tab object. The constructor places the header strip, the tab control with one
 * page per tab, the option row and the explanation panel, and then wires signals and keys.
 * Created() runs later: it fills the help, loads the expression library, restores settings and
 * applies the current tab's options. closeEvent saves and stops runs. Every window resize, page
 * resize or splitter drag ends in LayoutMainWindow, which stretches the header, sizes the pages
 * beside the explanation panel and recomputes the minimum size.
 */
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include "core/ProgramText.h"
#include "ui/ControlNames.h"
#include "ui/Dialogs.h"
#include "ui/ExplanationPanel.h"
#include "ui/ExpressionLibrary.h"
#include "ui/ExpressionMenu.h"
#include "ui/ExtractionTab.h"
#include "ui/JobRunner.h"
#include "ui/MainWindowSettings.h"
#include "ui/NarrowLayout.h"
#include "ui/ReplacementTab.h"
#include "ui/Resources.h"
#include "ui/RunState.h"
#include "ui/SyntaxHelp.h"
#include "ui/SyntaxTab.h"
#include "ui/Tab.h"
#include "ui/Toolkit.h"
#include "ui/Tutorials.h"

namespace zk {

namespace {

const char* const kProductPage = "https://zkpattern.example.org/";
const char* const kMakerHomePage = "https://zelk.example.org/";

// Makes a flat, clickable picture: an auto-raised tool button whose icon is scaled to fill the
// whole rectangle r, with a pointing-hand cursor.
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

// The steps run in order. The header comes first, so header_ is set before any layout reads its
// height. The tab control comes next, because layout returns early until tabWidget_ exists. Bind
// runs last, because it connects every control built above it.
MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QU(ctl::主窗口));
  setProperty("tag", QString());
  setWindowTitle(QU("Zelk·正则星盘"));
  // Design size of the client area: the tab control reaches 1013 wide and down to 661.
  setGeometry(50, 50, kDesignWidth, 661);
  BuildHeader();
  tabWidget_ = Place<QTabWidget>(this, ctl::选择夹, 0, 94, 1013, 567);
  // Both batch tabs get the same runner by reference, so it is created before them and deleted
  // after them in the destructor.
  batchJobs_ = new JobRunner(this);
  extraction_ = new ExtractionTab(this, *batchJobs_);
  replacement_ = new ReplacementTab(this, *batchJobs_);
  const std::pair<Tab*, const char*> tabs[] = {
      {extraction_, " 正则提取 "}, {replacement_, " 正则替换 "}, {new SyntaxTab(this), " 语法帮助 "}};
  // Tabs are pushed in the same order their pages are added, so a page index from the tab control
  // is also an index into tabs_ (see currentTab).
  for (auto [tab, caption] : tabs) {
    QWidget* page = new QWidget;
    // Pages learn their size from the tab control only after it has laid itself out.
    page->installEventFilter(this);
    tabWidget_->addTab(page, QU(caption));
    tab->Build(page);
    tabs_.push_back(tab);
  }
  // The option row is built after the tab control and raised, so it draws over the strip beside
  // the tabs.
  BuildOptionRow();
  explanation_ = new ExplanationPanel(this);
  Bind();
  BindKeys();
  UpdateMinimumSize();
}

void MainWindow::BindKeys() {
  // The lambda resolves currentTab() when the key fires, so a shortcut acts on whichever tab is
  // showing then, not the one current at binding.
  auto key = [this](QKeySequence sequence, void (Tab::*action)()) {
    auto* shortcut = new QShortcut(sequence, this);
    connect(shortcut, &QShortcut::activated, this, [this, action] { (currentTab()->*action)(); });
  };
  // A line break typed into an expression box would change the expression unseen.
  key(QKeySequence(Qt::CTRL | Qt::Key_Return), &Tab::RunNow);
  key(QKeySequence(Qt::CTRL | Qt::Key_Enter), &Tab::RunNow);
  key(QKeySequence(Qt::Key_F5), &Tab::RunNow);
  key(QKeySequence(Qt::Key_Escape), &Tab::StopRun);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show queues the start run; showing the window again after a hide or minimise
  // runs nothing.
  if (startRunQueued_) return;
  startRunQueued_ = true;
  // With "自动执行" ticked the current tab shows its result once after a start, but only
  // after what already waits when the window appears (a script's quit among it): the
  // run is no part of starting. A window closed meanwhile runs nothing.
  QTimer::singleShot(0, this, [this] {
    // The inner timer is posted only when the outer one fires, so anything posted in the meantime
    // is also handled before the run.
    QTimer::singleShot(0, this, [this] {
      if (isVisible() && autoRun_->isChecked()) currentTab()->RunNow();
    });
  });
}

MainWindow::~MainWindow() {
  // Before the controls go: no job may deliver to them any more.
  for (Tab* tab : tabs_) delete tab;
  // The runner goes after the tabs, which still hold a reference to it while they are destroyed.
  delete batchJobs_;
}

void MainWindow::BuildHeader() {
  // The strip is built 1104 wide, but LayoutMainWindow resets it to the window's width on every
  // layout.
  QLabel* base = Place<QLabel>(this, ctl::图片框底座, 0, 0, 1104, 90);
  header_ = base;
  base->setPixmap(ResourcePicture(kHeaderPicture));
  base->setScaledContents(true);  // the strip fills any width
  // The 2-pixel blue rule sits at the header's bottom edge (88 of 90). Layout later moves it to x
  // 0 and sets it to the window width.
  QLabel* rule = Place<QLabel>(base, ctl::标签12, -1, 88, 1643, 2);
  rule->setAutoFillBackground(true);
  QPalette rp = rule->palette();
  rp.setColor(QPalette::Window, QColor(0x2B, 0x6C, 0xB0));
  rule->setPalette(rp);
  headerRule_ = rule;

  QTimer* timer = new QTimer(this);
  timer->setObjectName(QU(ctl::时钟官网));
  timer->setProperty("tag", QString());
  // At 20 ms a tick and one pixel per tick (BounceLogo), the logo moves 50 pixels a second.
  timer->setInterval(20);
  connect(timer, &QTimer::timeout, this, &MainWindow::BounceLogo);
  timer->start();

  Label* encodingCaption = AddLabel(base, ctl::标签28, {782, 19, 130, 24}, "批处理文件编码：", false);
  encodingCaption->setFrameShape(QFrame::NoFrame);
  headerRight_.captions[0] = encodingCaption;
  QComboBox* encoding = Place<QComboBox>(base, ctl::组合框文件编码, 910, 19, 88, 24);
  for (const char* item : {"自动识别", "GBK", "UTF-8", "Unicode", "Unicode be"}) encoding->addItem(QU(item));
  headerRight_.boxes[0] = encoding;
  Label* filterCaption = AddLabel(base, ctl::标签30, {782, 51, 130, 24}, "批处理文件过滤：", false);
  filterCaption->setFrameShape(QFrame::NoFrame);
  headerRight_.captions[1] = filterCaption;
  LineBox* filter = Place<LineBox>(base, ctl::编辑框过滤, 910, 51, 88, 24);
  filter->setText(PT("*.*"));
  headerRight_.boxes[1] = filter;

  // The anchor markup only gives the caption link styling; what a click does comes from the
  // connections made to the returned label.
  auto link = [&](const char* name, QRect r, const char* caption) {
    Label* l = AddLabel(base, name, r, caption, false);
    l->setFrameShape(QFrame::NoFrame);
    l->setText(QU("<a href=\"#\">") + QU(caption) + QU("</a>"));
    l->setTextFormat(Qt::RichText);
    l->setCursor(Qt::PointingHandCursor);
    return l;
  };
  headerRight_.links[0] = link(ctl::超级链接框2, {518, 19, 240, 24}, "入门：正则表达式30分钟入门教程");
  headerRight_.links[1] = link(ctl::超级链接框3, {518, 51, 240, 24}, "进阶：揭开正则表达式的神秘面纱");
  QToolButton* logo = AddPictureButton(base, ctl::图片Zelk软件, {224, 12, 195, 64}, QIcon(ResourcePicture(kLogoPicture)));
  connect(logo, &QToolButton::clicked, this, [] { GetDialogs().OpenWithShell(kMakerHomePage); });
  headerRight_.logo = logo;
  Label* homeText = link(ctl::文字软件主页, {16, 64, 64, 24}, "软件主页");
  // The address is kept as a property and read at click time, so the text and the picture beside
  // it both open whatever the property holds when clicked.
  homeText->setProperty("address", QU(kProductPage));
  connect(homeText, &Label::leftPressed, this, [homeText] {
    GetDialogs().OpenWithShell(FromQString(homeText->property("address").toString()));
  });
  QToolButton* home = AddPictureButton(base, ctl::图片软件主页, {16, 0, 64, 64}, QIcon(ResourcePicture(kHomePicture)));
  homePicture_ = home;
  connect(home, &QToolButton::clicked, this, [homeText] {
    GetDialogs().OpenWithShell(FromQString(homeText->property("address").toString()));
  });
}

void MainWindow::BuildOptionRow() {
  QFrame* row = Place<QFrame>(this, ctl::框4, 266, 99, 766, 30);
  optionRow_.row = row;
  library_ = Place<QComboBox>(row, ctl::组合框经典正则, 8, 4, 158, 23);
  optionRow_.library = library_;
  library_->setPlaceholderText(QU("经典正则表达式"));
  struct Box {
    const char* name;
    int left, width;
    const char* caption;
    bool ticked;
  } boxes[] = {{ctl::选择框忽略大小写, 182, 88, "无大小写", true}, {ctl::选择框多行模式, 271, 55, "多行", true},
               {ctl::选择框单行模式, 328, 55, "单行", false},   {ctl::选择框扩展模式, 386, 55, "扩展", false},
               {ctl::选择框替换全部, 447, 88, "替换全部", true}, {ctl::选择框矫正换行, 536, 86, "矫正换行", false},
               {ctl::选择框自动执行, 651, 85, "自动执行", true}};
  // Each box starts with the ticked state from the table above. Only the replace-all and auto-run
  // boxes are kept as fields, because the window enables or reads them itself.
  for (const Box& b : boxes) {
    QCheckBox* c = Place<QCheckBox>(row, b.name, b.left, 0, b.width, 30);
    c->setText(QU(b.caption));
    c->setChecked(b.ticked);
    options_.push_back(c);
    optionRow_.boxes.push_back(c);
    if (b.name == ctl::选择框替换全部) replaceAll_ = c;
    if (b.name == ctl::选择框自动执行) autoRun_ = c;
  }
  row->raise();
}

void MainWindow::Bind() {
  connect(tabWidget_, &QTabWidget::currentChanged, this, &MainWindow::TabChanged);
  // Any option click reruns the current tab, but RunCurrentTab does nothing unless auto-run is
  // ticked.
  for (QCheckBox* option : options_) connect(option, &QCheckBox::clicked, this, &MainWindow::RunCurrentTab);
  for (Tab* tab : tabs_) tab->Bind();
  BindExpressionLibrary(this);
  explanation_->Bind();
  connect(explanation_, &ExplanationPanel::shapeChanged, this, &MainWindow::LayoutMainWindow);
  BindExpressionMenus(this);
  BindTutorialLinks(this);
  for (Tab* tab : tabs_)
    for (const SplitterColumn::Link& link : tab->column().links()) {
      SplitterBar* bar = link.bar;
      // The bar is moved to its new y first, then the whole window is laid out, so the boxes of
      // the tab follow the bar.
      connect(bar, &SplitterBar::dragged, this, [this, bar](int, int after) {
        bar->move(bar->x(), after);
        LayoutMainWindow();
      });
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Without a store nothing is saved. Runs are stopped after saving, before the window closes.
  if (store_) SaveMainWindow(*store_, this);
  for (Tab* tab : tabs_) tab->StopRun();
  QWidget::closeEvent(event);
}

// The library is loaded before settings are restored, so a restored selection can find its item.
// The first item is chosen only if nothing was restored. TabChanged then shows or hides the option
// row for the current page.
void MainWindow::Created() {
  FillSyntaxHelp(this);
  LoadExpressionLibrary(this, Runs().runDirectory);
  if (store_) RestoreMainWindow(*store_, this);
  if (library_->currentIndex() == -1 && library_->count() > 0) library_->setCurrentIndex(0);
  TabChanged();
  Runs().MainWindowReady = true;
  setWindowTitle(ToQString(MainWindowTitle()));
}

void MainWindow::TabChanged() {
  const Tab* tab = currentTab();
  optionRow_.row->setVisible(tab->showsOptionRow());
  replaceAll_->setEnabled(tab->allowsReplaceAll());
  explanation_->setPageShowsExpressions(tab->showsOptionRow());
}

Tab* MainWindow::currentTab() const { return tabs_[tabWidget_->currentIndex()]; }

void MainWindow::RunExtraction() { extraction_->Run(); }

void MainWindow::RunReplacement() { replacement_->Run(); }

void MainWindow::RunCurrentTab() {
  if (autoRun_->isChecked()) currentTab()->RunOnOptionClick();
}

std::string MainWindow::RenderResultRows() const { return extraction_->RenderResultRows(); }

QMenu* MainWindow::ResultMenu(int row, int column, QPoint globalPos) {
  return extraction_->ResultMenu(row, column, globalPos);
}

void MainWindow::CopyResultRows() { extraction_->CopyResultRows(); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only the visible page's resize triggers layout; resizes of hidden pages are ignored.
  if (event->type() == QEvent::Resize && tabWidget_ && watched == tabWidget_->currentWidget()) LayoutMainWindow();
  return QWidget::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutMainWindow();
}

void MainWindow::LayoutMainWindow() {
  // The constructor sets the geometry before the tab control exists, so resize handling can reach
  // here early.
  if (!tabWidget_) return;
  const int W = width();
  const int H = height();
  header_->setGeometry(0, 0, W, header_->height());
  headerRule_->setGeometry(0, 88, W, headerRule_->height());
  const int side = explanation_ ? explanation_->reservedWidth() : 0;
  // The pages start 10 pixels below the header and stop short of the panel. For example, a window
  // 1013 wide with a 250-wide panel gives tabs 763 wide. The height is clamped to zero in a tiny
  // window.
  tabWidget_->setGeometry(0, header_->height() + 10, W - side, std::max(0, H - (header_->height() + 10)));
  LayoutHeader(headerRight_, W);
  LayoutOptionRow(optionRow_, W, tabsRight());
  // The pages sit below the tab row; each tab fills its page on show.
  const QSize page = tabWidget_->currentWidget()->size();
  if (side) {
    // The panel's top is aligned with the top of the page in window coordinates, so it starts
    // below the tab row.
    const int top = tabWidget_->currentWidget()->mapTo(this, QPoint(0, 0)).y();
    explanation_->setGeometry(W - side, top, side, std::max(0, H - top));
  }
  for (Tab* tab : tabs_) {
    tab->Layout(page);
    tab->column().LimitDrags(page.height());
  }
  UpdateMinimumSize();
}

int MainWindow::PageHeightFor(int windowHeight) const {
  const QWidget* current = tabWidget_->currentWidget();
  // Once the page has been laid out, the tab chrome is measured directly. For example, a 567-high
  // tab control with a 540-high page gives 27. Before that, the chrome is estimated from the tab
  // bar's size hint plus 4. So a 661-high window with a 90-high header gives 661 − 100 − 27 = 534.
  const int tabChrome = current && current->height() > 0 && tabWidget_->height() > current->height()
                            ? tabWidget_->height() - current->height()
                            : tabWidget_->tabBar()->sizeHint().height() + 4;
  return windowHeight - (header_->height() + 10) - tabChrome;
}

void MainWindow::FitSplitters() {
  int windowHeight = height();
  // A maximized window uses the screen's available height, since height() may not yet reflect the
  // maximized size.
  if (isMaximized())
    if (const QScreen* s = screen()) windowHeight = s->availableGeometry().height();
  const int pageHeight = PageHeightFor(windowHeight);
  for (Tab* tab : tabs_) tab->column().Fit(pageHeight);
  LayoutMainWindow();
}

std::vector<SplitterBar*> MainWindow::splitterBars() const {
  std::vector<SplitterBar*> bars;
  for (Tab* tab : tabs_)
    for (const SplitterColumn::Link& link : tab->column().links()) bars.push_back(link.bar);
  return bars;
}

void MainWindow::UpdateMinimumSize() {
  if (!tabWidget_) return;
  int page = 0;
  for (Tab* tab : tabs_) page = std::max(page, tab->column().MinimumPageHeight());
  // The minimum height is the tallest minimum page height among the tabs plus the window's own
  // chrome above and around the pages, capped at the screen's available height so the window can
  // still fit.
  int height = page + (this->height() - PageHeightFor(this->height()));
  if (const QScreen* s = screen()) height = std::min(height, s->availableGeometry().height());
  setMinimumSize(NarrowestWindowWidth(headerRight_, optionRow_, tabsRight()), height);
}

// The 2 pixels are added to the tab bar's own offset inside the tab control.
int MainWindow::tabsRight() const { return tabWidget_->x() + 2 + tabWidget_->tabBar()->sizeHint().width(); }

void MainWindow::BounceLogo() {
  QWidget* logo = headerRight_.logo;
  const QWidget* home = homePicture_;
  const QWidget* link = headerRight_.links[0];
  // The logo turns right once its left edge comes within 20 pixels of the home picture's right
  // edge. With the picture at 16 and 64 wide, that happens when x drops below 100. It turns left
  // once its right edge comes within 20 pixels of the first link, which starts at 518. With a
  // 195-wide logo, that happens when x rises above 303.
  if (logoMovingLeft_) {
    logo->move(logo->x() - 1, logo->y());
    if (logo->x() < home->x() + home->width() + 20) logoMovingLeft_ = false;
  } else {
    logo->move(logo->x() + 1, logo->y());
    if (logo->x() + logo->width() > link->x() - 20) logoMovingLeft_ = true;
  }
}

}  // namespace zk
