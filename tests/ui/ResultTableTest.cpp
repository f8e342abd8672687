/*
 * Checks how rows of the extraction table are selected and copied. SetUp extracts "a1 b2 c3 d4"
 * with two groups, giving four rows, and sets the copy template to "##:#0", so each row renders as
 * its number, a colon and its match. Select and CellCenter drive the selection through the model
 * and the mouse. What RenderResultRows, Ctrl+C, the 标签13 label and the right-click menu copy is
 * then compared.
 */
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"

namespace zk {
namespace {

struct ResultTable : ::testing::Test {
  test::Started s;
  // Declared after s, so the window already exists when this initialiser runs.
  ListView* view = s.at<ListView>("提取结果");

  void SetUp() override {
    s.at<QCheckBox>("选择框自动执行")->setChecked(false);
    s.window()->show();
    s.at<TextBox>("编辑框提取文本")->setText(PT("a1 b2 c3 d4"));
    s.at<TextBox>("编辑框提取表达式")->setText(PT("([a-z])(\\d)"));
    QTest::mousePress(s.at<Label>("标签提取"), Qt::LeftButton);
    test::WaitForRuns();
    SetTag(s.at<Label>("标签19"), PT("##:#0"));
    ASSERT_EQ(view->list()->rows(), 4);
  }
  // Clears first, so each case starts from only the rows it names.
  void Select(std::initializer_list<int> rows) {
    view->clearSelection();
    for (int r : rows)
      view->selectionModel()->select(view->model()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QPoint CellCenter(int row, int column) const {
    return view->visualRect(view->model()->index(row, column)).center();
  }
};

TEST_F(ResultTable, CopiesTheSelectedRowsOrAllWhenAtMostOneIsSelected) {
  struct Case {
    std::initializer_list<int> selected;
    const char* copied;
  } cases[] = {
      {{}, "1:a1\r\n2:b2\r\n3:c3\r\n4:d4"},
      {{2}, "1:a1\r\n2:b2\r\n3:c3\r\n4:d4"},
      {{3, 1}, "2:b2\r\n4:d4"},  // in table order, whatever order they were picked in
      {{0, 1, 2}, "1:a1\r\n2:b2\r\n3:c3"},
  };
  // With zero or one row selected every row is rendered; with more, only the selected ones, joined
  // by CR LF.
  for (const Case& c : cases) {
    Select(c.selected);
    EXPECT_EQ(ToUtf8(s.main()->RenderResultRows()), c.copied);
  }
}

// Ctrl+C copies what is selected, one row too; the "复制" label copies every row then.
TEST_F(ResultTable, CtrlCCopiesTheSelectedRowsEvenASingleOne) {
  struct Case {
    std::initializer_list<int> selected;
    const char* copied;
  } cases[] = {
      {{}, "before"},  // nothing selected: nothing copied
      {{2}, "3:c3"},
      {{3, 1}, "2:b2\n4:d4"},
  };
  // The clipboard gets LF where the rendered text has CR LF; with nothing selected it keeps
  // "before".
  for (const Case& c : cases) {
    Select(c.selected);
    SetClipboardText("before");
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ToUtf8(ClipboardText()), c.copied);
  }
  Select({2});
  // With one row selected, the 标签13 label still copies all four rows.
  QTest::mousePress(s.at<Label>("标签13"), Qt::LeftButton);
  EXPECT_EQ(ToUtf8(ClipboardText()), "1:a1\n2:b2\n3:c3\n4:d4");
}

TEST_F(ResultTable, MouseAndKeysSelectSeveralRowsAndCtrlCCopiesThem) {
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellCenter(0, 1));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, CellCenter(2, 1));
  EXPECT_EQ(view->selectedRowIndexes(), (std::vector<int>{0, 2}));
  // Shift extends from row 2, the last one clicked, to row 3, and row 0 from the Ctrl click stays
  // selected.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCenter(3, 1));
  EXPECT_EQ(view->selectedRowIndexes(), (std::vector<int>{0, 2, 3})) << "from the last row clicked";
  // A plain click starts a new selection, so the Shift click that follows gives rows 1 and 2.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellCenter(1, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCenter(2, 0));
  SetClipboardText("");
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(ToUtf8(ClipboardText()), "2:b2\n3:c3");
  EXPECT_EQ(ToUtf8(s.at<Label>("标签13")->caption()), "已复制");
  EXPECT_TRUE(test::WaitUntil([&] { return ToUtf8(s.at<Label>("标签13")->caption()) == "复制"; }))
      << "the feedback ends";
}

TEST_F(ResultTable, RightClickOffersCellRowAndMatchAndKeepsTheSelection) {
  int reported = -2;
  QObject::connect(view, &ListView::rightClicked, [&](int row) { reported = row; });
  Select({1, 2});
  // Pressed on row 2, column 3.
  QTest::mousePress(view->viewport(), Qt::RightButton, {}, CellCenter(2, 3));
  EXPECT_EQ(reported, 2);
  EXPECT_EQ(view->selectedRowIndexes(), (std::vector<int>{1, 2})) << "the menu acts on the selection it came from";
  QMenu* menu = s.window()->findChild<QMenu*>("结果右键菜单");
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> copied;
  for (QAction* a : menu->actions()) {
    s.at<Label>("标签13")->setCaption(PT("复制"));
    a->trigger();
    copied.push_back(ToUtf8(ClipboardText()));
    EXPECT_EQ(ToUtf8(s.at<Label>("标签13")->caption()), "已复制") << "the same feedback as the copy label";
  }
  // For row 2 ("c3") the actions copy the cell at column 3, then the whole row tab-separated as
  // number, match and both groups, then the match.
  EXPECT_EQ(copied, (std::vector<std::string>{"3", "3\tc3\tc\t3", "c3"}));
  menu->close();
  // Below the rows there is no cell to copy and nothing to offer.
  EXPECT_EQ(s.main()->ResultMenu(-1, -1, {}), nullptr);
}

}  // namespace
}  // namespace zk
