// The explanation panel beside the pages, and the expression boxes' right-click menu.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <iostream>

#include "core/CompileErrorText.h"
#include "core/ExpressionCode.h"
#include "tests/TimingGoals.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ControlNames.h"
#include "ui/ExplanationPanel.h"
#include "ui/ExpressionLibrary.h"
#include "ui/ExpressionMenu.h"
#include "ui/RunReport.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// The first row (depth first) whose part column reads `part`.
QModelIndex Find(const QAbstractItemModel* m, const QString& part, const QModelIndex& parent = {}) {
  // Searches depth-first: each row is checked before its children, and the children before the
  // next sibling.
  for (int r = 0; r < m->rowCount(parent); ++r) {
    const QModelIndex i = m->index(r, 0, parent);
    if (i.data().toString() == part) return i;
    if (const QModelIndex inner = Find(m, part, i); inner.isValid()) return inner;
  }
  return {};
}

struct Panel : ::testing::Test {
  test::Started s;
  // The panel is looked up once as a child of the window; a nullptr here fails the first test's
  // assertion.
  ExplanationPanel* panel = s.window()->findChild<ExplanationPanel*>();
  QTreeView* tree = s.at<QTreeView>(ctl::解释树);
  TextBox* box(const char* name) const { return s.at<TextBox>(name); }
  void press(const char* name) { QTest::mousePress(s.at<Label>(name), Qt::LeftButton); }
  // The panel's characters are encoded back to program text, then to UTF-8, for comparison with
  // literals.
  std::string Shown() const { return ToUtf8(EncodeProgramText(panel->explanation().characters)); }
};

TEST_F(Panel, FollowsTheBoxLastFocusedOrEditedWhileHidden) {
  ASSERT_NE(panel, nullptr);
  // The panel starts hidden but still follows the boxes.
  EXPECT_TRUE(panel->isHidden());
  box(ctl::编辑框提取表达式)->setText(PT("(\\d+)"));
  test::Settle();
  EXPECT_EQ(Shown(), "(\\d+)");
  // "(\d+)" gives a single top-level row, the group, with \d found below it.
  EXPECT_EQ(tree->model()->rowCount(), 1);
  EXPECT_TRUE(Find(tree->model(), QU("\\d")).isValid());

  // The replacement box: its pieces read against the match expression's groups, flat.
  box(ctl::编辑框匹配表达式)->setText(PT("(?<y>\\d{4})"));
  box(ctl::编辑框替换表达式)->setText(PT("${y:upper}!"));
  test::Settle();
  EXPECT_EQ(panel->source(), box(ctl::编辑框替换表达式));
  // Two top-level rows, and no children under the first: the replacement's pieces are shown flat.
  ASSERT_EQ(tree->model()->rowCount(), 2);
  EXPECT_EQ(ToUtf8(FromQString(tree->model()->index(0, 1).data().toString())),
            "写出名为“y”的组捕获到的文本，字母转成大写");
  EXPECT_EQ(tree->model()->rowCount(tree->model()->index(0, 0)), 0);

  // The focus signal is emitted directly instead of moving real keyboard focus.
  emit box(ctl::编辑框匹配表达式)->gotFocus();
  test::Settle();
  EXPECT_EQ(Shown(), "(?<y>\\d{4})");
  // A page brought forward shows its own expression box, unless the box followed is on it.
  s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(1);
  test::Settle();
  EXPECT_EQ(panel->source(), box(ctl::编辑框匹配表达式));
  s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(0);
  test::Settle();
  EXPECT_EQ(panel->source(), box(ctl::编辑框提取表达式));
  s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(1);
  emit box(ctl::编辑框匹配表达式)->gotFocus();
  // Options are read as a run reads them: under "扩展" a blank is no part.
  box(ctl::编辑框匹配表达式)->setText(PT("a b"));
  s.at<QCheckBox>(ctl::选择框扩展模式)->setChecked(true);
  test::Settle();
  // Under the option, "a b" is read without its blank, so no node holds it.
  EXPECT_FALSE(Find(tree->model(), QU("a b")).isValid());
  EXPECT_TRUE(Find(tree->model(), QU("b")).isValid());
}

TEST_F(Panel, NodeSelectsItsCharactersAndTheCaretSelectsTheDeepestNode) {
  TextBox* expressions = box(ctl::编辑框提取表达式);
  // A character beyond the BMP takes two places in the box, a line break one.
  expressions->setText(PT("𠀀(a\\d)\r\n|x"));
  panel->Refresh();
  const QModelIndex digit = Find(tree->model(), QU("\\d"));
  ASSERT_TRUE(digit.isValid());
  tree->setCurrentIndex(digit);
  EXPECT_EQ(expressions->textCursor().selectionStart(), 4);
  EXPECT_EQ(expressions->textCursor().selectionEnd(), 6);
  tree->setCurrentIndex(Find(tree->model(), QU("x")));
  EXPECT_EQ(expressions->textCursor().selectionStart(), 9);
  EXPECT_EQ(expressions->textCursor().selectedText(), QU("x"));

  const struct {
    int position;
    const char* part;
  } carets[] = {{0, "𠀀"}, {3, "a"}, {4, "\\d"}, {2, "(a\\d)"}, {10, "x"}};
  for (const auto& c : carets) {
    QTextCursor cursor = expressions->textCursor();
    cursor.setPosition(c.position);
    expressions->setTextCursor(cursor);
    EXPECT_EQ(tree->currentIndex().data().toString(), QU(c.part)) << c.position;
  }
}

TEST_F(Panel, MalformedExpressionShowsWhatParsedAndARedNode) {
  box(ctl::编辑框提取表达式)->setText(PT("(a|b"));
  panel->Refresh();
  const QAbstractItemModel* m = tree->model();
  // "(a|b" has no closing bracket: the parsed group comes first, then an error row.
  ASSERT_EQ(m->rowCount(), 2);  // what parsed, then the error
  const QModelIndex group = m->index(0, 0);
  EXPECT_EQ(group.data().toString(), QU("(a|b"));
  EXPECT_EQ(m->rowCount(group), 2);
  const QModelIndex error = m->index(1, 1);
  // The error gives character 5, one past the four characters of the expression, and the message
  // for code 114.
  EXPECT_EQ(ToUtf8(FromQString(error.data().toString())), "错误（第 5 个字符）：" + CompileErrorChinese(114));
  // The error row's text is coloured red.
  EXPECT_EQ(error.data(Qt::ForegroundRole).value<QColor>(), QColor(0xC0, 0, 0));
}

TEST_F(Panel, HiddenAtFirstStartThenShownByTheLabelsBesideThePages) {
  QWidget* w = s.window();
  w->show();
  auto* tabs = s.at<QTabWidget>(ctl::选择夹);
  QApplication::processEvents();
  EXPECT_EQ(tabs->width(), w->width()) << "every design place holds";
  press(ctl::标签解释提取);
  QApplication::processEvents();
  EXPECT_FALSE(panel->isHidden());
  // Once shown, the panel takes its default width off the tabs and stands to their right.
  EXPECT_EQ(tabs->width(), w->width() - panel->width());
  EXPECT_EQ(panel->width(), ExplanationPanel::kDefaultWidth);
  EXPECT_EQ(panel->x(), tabs->width());
  // The labels move with the caption row they stand on.
  emit s.at<SplitterBar>(ctl::分隔条_提取1)->dragged(136, 180);
  EXPECT_EQ(s.at<Label>(ctl::标签解释提取)->y(), s.at<Label>(ctl::标签9)->y());
  tabs->setCurrentIndex(2);
  QApplication::processEvents();
  EXPECT_TRUE(panel->isHidden()) << "the syntax page has no expression box";
  EXPECT_EQ(tabs->width(), w->width());
  tabs->setCurrentIndex(1);
  press(ctl::标签解释替换);
  // Pressing the replace page's label while the panel is wanted turns wanted off and hides the
  // panel.
  EXPECT_TRUE(panel->isHidden());
  EXPECT_FALSE(panel->wanted());
}

// The panel's state is kept in the placement section.
TEST(PanelRestart, VisibilityAndWidthAreKept) {
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  {
    // The first App is scoped, so it is destroyed after closing its window, before the ini file is
    // read.
    App app(folder);
    auto* panel = app.mainWindow()->findChild<ExplanationPanel*>();
    panel->setWanted(true);
    panel->setPanelWidth(400);
    app.mainWindow()->close();
  }
  const std::string ini = ToUtf8(test::Slurp(folder / "Zelk·正则星盘.ini"));
  // Both keys are searched from the section header on, so they must appear after the header.
  const size_t placement = ini.find("[主界面.尺寸]\r\n");
  ASSERT_NE(placement, std::string::npos);
  EXPECT_NE(ini.find("解释面板=真\r\n", placement), std::string::npos) << ini;
  EXPECT_NE(ini.find("解释宽度=400\r\n", placement), std::string::npos) << ini;
  App again(folder);
  auto* panel = again.mainWindow()->findChild<ExplanationPanel*>();
  EXPECT_TRUE(panel->wanted());
  EXPECT_EQ(panel->panelWidth(), 400);
}

TEST_F(Panel, FollowsAKeystrokeOnALongExpressionQuickly) {
  std::string expression;
  // Named groups are appended until the expression holds at least 2000 bytes, which gives several
  // hundred nodes.
  for (int k = 0; expression.size() < 2000; ++k)
    expression += "(?<n" + std::to_string(k) + ">[a-z\\d]{2,3}|x+?\\b)(?=\\w)[^\\s]*?";
  TextBox* expressions = box(ctl::编辑框提取表达式);
  expressions->setText(PT(expression));
  test::Settle();
  expressions->moveCursor(QTextCursor::End);
  const size_t before = panel->explanation().characters.size();
  QElapsedTimer t;
  t.start();
  QTest::keyClick(expressions, Qt::Key_A);
  // One typed character must make the explanation exactly one character longer.
  ASSERT_TRUE(test::WaitUntil([&] { return panel->explanation().characters.size() == before + 1; }));
  const qint64 ms = t.elapsed();
  std::cout << "explanation of " << before << " characters after a keystroke: " << ms << " ms\n";
  // The 50 ms limit is asserted only when TimingAsserted allows it; the time is always printed.
  if (test::TimingAsserted()) {
    EXPECT_LE(ms, 50);
  }
  EXPECT_GT(panel->explanation().nodes.size(), 500u);
}

// ---------------------------------------------------------------- the right-click menu

std::vector<QString> Captions(const QMenu* menu) {
  std::vector<QString> out;
  for (const QAction* a : menu->actions()) out.push_back(a->text());
  return out;
}

QAction* Item(const QMenu* menu, const char* caption) {
  for (QAction* a : menu->actions()) {
    if (a->text() == QU(caption)) return a;
    // Submenus are searched recursively, so language captions nested one level down are found.
    if (a->menu())
      if (QAction* inner = Item(a->menu(), caption)) return inner;
  }
  return nullptr;
}

TEST_F(Panel, MenuCopiesTheExpressionAtTheCaretAsCodeBesideTheStandardItems) {
  TextBox* expressions = box(ctl::编辑框提取表达式);
  expressions->setText(PT("a\"b<#zk#>\\d+\\v中||"));
  expressions->moveCursor(QTextCursor::End);
  // Ignore-case is unticked, and the expected code is built from the options as the window reads
  // them.
  s.at<QCheckBox>(ctl::选择框忽略大小写)->setChecked(false);
  QMenu* standard = expressions->createStandardContextMenu();
  QMenu* menu = ExpressionMenu(s.window(), expressions);
  const std::vector<QString> ours = Captions(menu);
  // Every caption of Qt's standard context menu must appear in ours too.
  for (const QString& caption : Captions(standard))
    EXPECT_NE(std::find(ours.begin(), ours.end(), caption), ours.end()) << caption.toStdString();
  delete standard;
  const std::pair<const char*, CodeLanguage> languages[] = {{"C++", CodeLanguage::kCpp},
                                                            {"Python", CodeLanguage::kPython},
                                                            {"JavaScript", CodeLanguage::kJavaScript},
                                                            {"Java", CodeLanguage::kJava},
                                                            {"C#", CodeLanguage::kCSharp}};
  for (const auto& [caption, language] : languages) {
    QAction* item = Item(menu, caption);
    ASSERT_NE(item, nullptr) << caption;
    // Triggering a language item copies the expression as code to the clipboard.
    item->trigger();
    // The second expression, without the bars the extraction drops, under the ticked options.
    EXPECT_EQ(ToUtf8(ClipboardText()), ExpressionAsCode(PT("\\d+\\v中"), ReadMatchOptions(s.window()), language))
        << caption;
  }
  delete menu;
}

TEST_F(Panel, MenuSavesTheExpressionToTheLibraryOrSaysWhyNot) {
  test::WithFakeDialogs fake;
  const fs::path file = CustomLibraryPath(s.dir.path().toStdString());
  const std::string before = test::Slurp(file);
  auto* combo = s.at<QComboBox>(ctl::组合框经典正则);
  TextBox* expressions = box(ctl::编辑框匹配表达式);
  expressions->setText(PT("\\d{4}年"));
  const struct {
    const char* name;  // typed into the dialog; nullptr: cancelled
    bool saved;
  } cases[] = {{"年份", true}, {nullptr, false}, {"a::b", false}, {"'注释", false}};
  std::string expected = before;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "cancel");
    const size_t notices = fake.dialogs->messages.size();
    // A zero-delay timer fires inside the modal dialog's own event loop, so the dialog can be
    // filled in while trigger() below is still blocked.
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      if (c.name) {
        Control<TextBox>(dialog, "编辑框正文")->setText(PT(c.name));
        Control<QAbstractButton>(dialog, "按钮确定")->click();
      } else {
        Control<QAbstractButton>(dialog, "按钮取消")->click();
      }
    });
    QMenu* menu = ExpressionMenu(s.window(), expressions);
    Item(menu, "保存到表达式库..")->trigger();
    delete menu;
    // A saved entry is appended to the library file as CRLF, the name, "::" and the expression.
    if (c.saved) expected += PT("\r\n") + PT(c.name) + "::" + PT("\\d{4}年");
    EXPECT_EQ(test::Slurp(file), expected);
    EXPECT_EQ(fake.dialogs->messages.size(), notices + (c.name && !c.saved ? 1 : 0));
    if (c.saved) {
      // After saving, the combo selects the new entry, and the library holds the expression under
      // that index.
      ASSERT_GE(combo->currentIndex(), 0);
      EXPECT_EQ(ToUtf8(FromQString(combo->currentText())), c.name);
      EXPECT_EQ(ToUtf8(std::string(LibraryOf(s.window())->expression(combo->currentIndex()))), "\\d{4}年");
    }
  }
}

}  // namespace
}  // namespace zk
