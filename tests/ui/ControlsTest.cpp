/*
 * Unit tests of the program's own widgets, ListModel, TextBox, LineBox, Label, SplitterBar and
 * ListView, mostly on bare instances, plus one test that starts the whole program to undo edits in
 * the text boxes. The TextBox tests pin down the byte-exact round trip, snapshots of the text, the
 * switch to a read-only partial preview for texts too large or too long per line, and how undo
 * handles 清空 and 粘贴. The ListView tests measure column fitting against delegate size hints and
 * grab pixels to check the whitespace marks. The SplitterBar tests send raw mouse events and read
 * back the before and after positions the bar reports.
 */
#include <QCheckBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/TimingGoals.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ControlNames.h"
#include "ui/ExtractionRun.h"

namespace zk {
namespace {

using test::Cells;

TEST(ListModel, StoresRowsCompactlyAndReadsThemBack) {
  ListModel m;
  // Column titles first; each appendRow then opens a new row whose column 0 holds the given text.
  m.appendColumn("a");
  m.appendColumn("b");
  m.appendColumn("c");
  m.appendRow("1");
  // setCell takes a row, a column and the text: row 0 gets "skip" in column 2.
  m.setCell(0, 2, "skip");  // column 1 left out stays empty
  m.appendRow("2");
  // Text gathered in buffer() is moved into column 1 of the newest row by closeCell(1), giving row
  // "2" the cell "x".
  m.buffer() += "x";
  m.closeCell(1);
  m.appendRow("3");
  m.setCell(0, 1, "late");  // a closed row rewritten afterwards
  EXPECT_EQ(Cells(&m), (std::vector<std::vector<std::string>>{{"1", "late", "skip"}, {"2", "x", ""}, {"3", "", ""}}));
  // Cells reads the stored rows, while rowCount, which views use, still reports 0 before commit.
  EXPECT_EQ(m.rowCount(), 0) << "views see rows only once committed";
  m.commit();
  EXPECT_EQ(m.rowCount(), 3);
  EXPECT_EQ(m.data(m.index(0, 2), Qt::DisplayRole).toString(), QString("skip"));

  // Deleting column 1 drops its cells and its title; later columns move one place left.
  m.deleteColumn(1);
  EXPECT_EQ(Cells(&m), (std::vector<std::vector<std::string>>{{"1", "skip"}, {"2", ""}, {"3", ""}}));
  EXPECT_EQ(test::Titles(&m), (std::vector<std::string>{"a", "c"}));
  // clearRows empties both the stored count and the committed count.
  m.clearRows();
  EXPECT_EQ(m.rows(), 0);
  EXPECT_EQ(m.rowCount(), 0);
  // A cell outside the table reads as an empty string.
  EXPECT_EQ(m.cell(5, 5), "");
}

TEST(TextBox, GivesBackExactlyWhatTheProgramPutIn) {
  TextBox box;
  // The samples cover lone LF, lone CR, mixed breaks, bytes that are not valid text with an
  // embedded NUL, and Chinese program text; the length-6 constructor keeps the NUL.
  const std::string samples[] = {"a\nb", "a\rb", "a\r\nb\n\r", std::string("x\xFF\x80y\0z", 6), PT("中文\r\n")};
  for (const std::string& s : samples) {
    box.setText(s);
    EXPECT_EQ(box.text(), s);
  }
}

// A run reads the box's bytes once and keeps them through its event pumps, while
// the user or the program may set or edit the box.
TEST(TextBox, ASnapshotKeepsItsBytesWhateverTheBoxDoesLater) {
  TextBox box;
  box.setText("first");
  // textShared hands out a snapshot that later setText calls do not alter.
  const std::shared_ptr<const std::string> held = box.textShared();
  box.setText("second");
  EXPECT_EQ(*held, "first");
  EXPECT_EQ(box.text(), "second");
  const std::shared_ptr<const std::string> again = box.textShared();
  // After setText the caret stays at the start, so the insert lands before "second", and the
  // earlier snapshot still reads "second".
  box.insertPlainText("x");
  EXPECT_EQ(*again, "second");
  EXPECT_EQ(box.text(), "xsecond");
}

TEST(LineBox, GivesBackExactlyWhatTheProgramPutInUntilEdited) {
  LineBox box;
  const std::string exact = std::string("*.\xFF", 3) + PT("文本");
  box.setText(exact);
  EXPECT_EQ(box.text(), exact);
  // Calling the QLineEdit base directly bypasses the exact bytes set through LineBox, and text()
  // then reports what the widget itself shows.
  box.QLineEdit::setText(QU("*.txt"));
  EXPECT_EQ(box.text(), "*.txt");
}

std::string Lines(size_t count, const std::string& line) {
  std::string out;
  // Each line adds two bytes for CRLF. For example, Lines(2, "x") gives "x\r\nx\r\n", six bytes.
  out.reserve(count * (line.size() + 2));
  for (size_t i = 0; i < count; ++i) out += line + "\r\n";
  return out;
}

TEST(TextBox, OnlyTextsTheDocumentCannotCarryShowInPart) {
  TextBox box;
  const std::string logLine = PT("2026-12-12 10:00:01 INFO 用户登录成功 user=zhang@example.com ip=192.168.1.23 12ms");
  struct Case {
    std::string text;
    bool preview;
  } cases[] = {
      {Lines(TextBox::kFullDisplayLimit / 100 + 1, std::string(98, 'a')), true},
      {std::string(TextBox::kLongLineLimit + 1, 'b') + "\r\nshort", true},  // one over-long line is enough
      {Lines(TextBox::kLineLimit + 1, "x"), true},
      {Lines(4'000'000 / logLine.size(), logLine), false},  // megabytes of ordinary lines stay editable
      {std::string(1000, 'c') + "\r\n" + std::string(1000, 'd'), false},
  };
  for (const Case& c : cases) {
    // Set while hidden, as a restored sample is: a large one is laid out once shown.
    box.hide();
    box.setText(c.text);
    EXPECT_TRUE(box.text() == c.text);
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(box.isPreview(), c.preview);
    if (!c.preview) {
      // Outside preview, the document holds every line: one block per newline, plus one. The last
      // case has a single CRLF and so has two blocks.
      EXPECT_EQ(box.document()->blockCount(), std::count(c.text.begin(), c.text.end(), '\n') + 1);
    }
    // Preview and read-only go together, so a partly shown text cannot be edited.
    EXPECT_EQ(box.isReadOnly(), c.preview);
    EXPECT_TRUE(box.text() == c.text);  // no diff of megabytes on failure
    if (c.preview) {
      // A preview document holds under 80 KiB of characters, only a part of the text.
      EXPECT_LT(box.document()->characterCount(), 80 * 1024);
    }
  }
}

TEST(TextBox, LargePasteBecomesTheWholeTextAtTheCaret) {
  const std::string longLine(TextBox::kLongLineLimit + 10, 'x');
  const std::string lines = Lines(30000, std::string(70, 'y'));
  // The loop runs over pointers, so `each == &longLine` tells which case is running.
  for (const std::string* each : {&longLine, &lines}) {
    const std::string& pasted = *each;
    TextBox box;
    box.setText("head\r\ntail");
    QTextCursor cursor = box.textCursor();
    // Position 4 sits between "head" and "\r\ntail".
    cursor.setPosition(4);
    box.setTextCursor(cursor);
    QMimeData data;
    data.setText(ToQString(pasted + "\nend"));
    box.insertFromMimeData(&data);
    // The pasted lone LF reads back as CRLF, and the paste lands whole at the caret even when the
    // box shows it only in part.
    EXPECT_TRUE(box.text() == "head" + pasted + "\r\nend\r\ntail");
    // Only the over-long line turns on preview; 30000 lines of 70 bytes stay editable.
    EXPECT_EQ(box.isPreview(), each == &longLine);
  }
}

TEST(TextBox, TypedTextReadsBackWithCrLf) {
  TextBox box;
  box.setText("a\nb");
  box.show();
  box.setFocus();
  box.moveCursor(QTextCursor::End);
  QTest::keyClicks(&box, "c");
  QTest::keyClick(&box, Qt::Key_Return);
  QTest::keyClicks(&box, "d");
  // Once typed into, the whole text reads back with CRLF breaks, including the "\n" that the
  // program set.
  EXPECT_EQ(box.text(), "a\r\nbc\r\nd");
}

TEST(TextBox, ProgramSetTextRaisesTextChanged) {
  TextBox box;
  QSignalSpy spy(&box, &QPlainTextEdit::textChanged);
  box.setText("x");
  // The signal may fire more than once, so only a lower bound is checked.
  EXPECT_GE(spy.count(), 1);
}

TEST(Label, ActsOnPressWithButtonPlaceAndKeys) {
  Label label;
  label.resize(60, 20);
  QSignalSpy left(&label, &Label::leftPressed);
  QSignalSpy right(&label, &Label::rightPressed);
  QTest::mousePress(&label, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(5, 7));
  QTest::mousePress(&label, Qt::RightButton, Qt::AltModifier, QPoint(9, 3));
  ASSERT_EQ(left.count(), 1);
  ASSERT_EQ(right.count(), 1);
  // The press signals carry x, y and the held keys as int flags; Ctrl and Shift together give
  // kCtrl | kShift.
  EXPECT_EQ(left[0][0].toInt(), 5);
  EXPECT_EQ(left[0][1].toInt(), 7);
  EXPECT_EQ(left[0][2].toInt(), kCtrl | kShift);
  EXPECT_EQ(right[0][2].toInt(), kAlt);
}

TEST(SplitterBar, ReportsBeforeAndAfterAndLeavesMovingToTheHandler) {
  QWidget parent;
  parent.resize(200, 300);
  SplitterBar bar(&parent);
  bar.setGeometry(0, 100, 200, 12);
  QSignalSpy spy(&bar, &SplitterBar::dragged);
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(50, 6));
  // A move with the left button held is sent straight to the bar.
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 56), bar.mapToGlobal(QPointF(50, 56)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&bar, &move);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(50, 56));
  ASSERT_EQ(spy.count(), 1);
  // The bar sits at y 100, and the mouse moves 50 pixels down from its press point, so the bar
  // reports 100 as before and 150 as after.
  EXPECT_EQ(spy[0][0].toInt(), 100);
  EXPECT_EQ(spy[0][1].toInt(), 150);
  // The bar stays at 100, because moving it is left to whatever handles dragged.
  EXPECT_EQ(bar.y(), 100);
}

TEST(ListView, WidthCodesFitContentOrTitle) {
  ListView view;
  view.list()->appendColumn(PT("序号"));
  view.list()->appendRow(std::string(60, 'w'));
  view.list()->commit();
  // Code -2 fits the title, -1 fits the cells, and a positive code is a width in pixels; 60 'w's
  // are wider than the title.
  view.setColumnWidthCode(0, -2);
  const int title = view.columnWidth(0);
  view.setColumnWidthCode(0, -1);
  EXPECT_GT(view.columnWidth(0), title);
  view.setColumnWidthCode(0, 33);
  EXPECT_EQ(view.columnWidth(0), 33);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

// Fitting looks at the longest cell of all rows, not at the rows on screen.
TEST(ListView, FitsTheLongestCellEvenFarBelowTheScreen) {
  ListView view;
  view.resize(300, 200);
  view.show();
  ListModel* m = view.list();
  m->appendColumn(PT("序号"));
  // The longest cell, "100000", is in the last of 100000 rows, far outside the 200-pixel view.
  for (int r = 1; r <= 100000; ++r) m->appendRow(std::to_string(r));
  m->commit();
  view.setColumnWidthCode(0, -1);
  const int needed = view.fontMetrics().horizontalAdvance(QU("100000"));
  EXPECT_GE(view.columnWidth(0), needed);
  // A rewritten cell counts as well, also when the longest one shrinks.
  m->setCell(5, 0, std::string(40, 'w'));
  EXPECT_EQ(m->longestCellRow(0), 5);
  m->setCell(5, 0, "6");
  // After row 5 shrinks back, the longest cell is again the only six-digit one.
  EXPECT_EQ(m->cellView(m->longestCellRow(0), 0), "100000");
}

TEST(SplitterBar, DragStaysWithinItsLimitsAndShowsAShadow) {
  QWidget parent;
  parent.resize(200, 300);
  SplitterBar bar(&parent);
  bar.setGeometry(0, 100, 200, 12);
  // Drag limits of 60 and 180 clamp the reported position.
  bar.setDragLimits(60, 180);
  QSignalSpy spy(&bar, &SplitterBar::dragged);
  struct Case {
    int mouseY, reported;
  } cases[] = {{6 - 90, 60}, {6 + 150, 180}, {6 + 30, 130}};
  for (const Case& c : cases) {
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(50, 6));
    QMouseEvent move(QEvent::MouseMove, QPointF(50, c.mouseY), bar.mapToGlobal(QPointF(50, c.mouseY)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &move);
    // While the mouse is held, a shadow widget is a second direct child of the parent.
    const QList<QWidget*> shown = parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(shown.size(), 2) << "the bar and its shadow";
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(50, c.mouseY));
    ASSERT_FALSE(spy.isEmpty());
    // Index 1 of the signal's arguments is the after position.
    EXPECT_EQ(spy.takeLast()[1].toInt(), c.reported) << c.mouseY;
    EXPECT_EQ(parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1) << "shadow gone";
  }
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

// Repeats the whole line until the text holds at least atLeast bytes, so the result may run past
// atLeast by up to one line. It differs from the other Lines helper by its parameter types.
std::string Lines(const std::string& line, size_t atLeast) {
  std::string text;
  while (text.size() < atLeast) text += line;
  return text;
}

// Under valgrind the document's cost goes by lines: longer ones make as many bytes cheaper.
std::string LinesLaidOut() {
  std::string line = PT("一行文字");
  if (test::UnderValgrind())
    for (int i = 0; i < 5; ++i) line += line;
  return line + "\r\n";
}

// 清空 and 粘贴 are edits the user can take back: Ctrl+Z gives the exact bytes again,
// also of a text the box shows only in part, which the document alone does not hold.
TEST(TextBox, ClearAndPasteAreUndoneToTheExactBytes) {
  test::Started s;
  s.at<QCheckBox>(ctl::选择框自动执行)->setChecked(false);
  auto* tabs = s.at<QTabWidget>(ctl::选择夹);
  // Each box wears the marks of a run, whose cursors the edits and their undos must not
  // free while the document still walks them (valgrind shows it).
  s.at<TextBox>(ctl::编辑框提取表达式)->setText("[a-z]+");
  s.at<TextBox>(ctl::编辑框匹配表达式)->setText("[a-z]+");
  s.at<TextBox>(ctl::编辑框替换表达式)->setText("#");
  // The fields give each box's tab index, the box itself, and the labels that clear it, paste into
  // it and run on it.
  struct Box {
    int tab;
    const char *box, *clear, *paste, *run;
  } boxes[] = {{0, ctl::编辑框提取文本, ctl::标签23, ctl::标签10, ctl::标签提取},
               {1, ctl::编辑框替换文本, ctl::标签27, ctl::标签20, ctl::标签替换}};
  struct Case {
    const char* name;
    std::string text;
    bool preview;
    bool setWhileHidden;
  } cases[] = {
      {"small", PT("一段文本 with words"), false, false},
      {"CR LF and a lone CR", "a\r\nb\rc\nd", false, false},
      {"outside the BMP", PT("😀𠀀x\r\n"), false, false},
      {"bytes that are not GB18030", std::string("x\xFF\x80y\0z\x81", 7), false, false},
      {"shown in part", std::string(TextBox::kLongLineLimit + 10, 'q') + "\r\nend\n", true, false},
      {"laid out once shown", Lines(LinesLaidOut(), TextBox::kDeferredDisplayBytes), false, true},
  };
  const std::string pasted = PT("贴\r\n入");
  for (const Box& b : boxes) {
    TextBox* box = s.at<TextBox>(b.box);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(b.box) + ": " + c.name);
      // For the deferred case the other tab is brought forward (tabs 0 and 1 swap), so the box is
      // hidden when it is set.
      tabs->setCurrentIndex(c.setWhileHidden ? 1 - b.tab : b.tab);
      box->setText(c.text);
      tabs->setCurrentIndex(b.tab);
      test::Settle();
      ASSERT_EQ(box->isPreview(), c.preview);
      QTest::mousePress(s.at<Label>(b.run), Qt::LeftButton);
      // The run is waited for and its events are drained, so its marks are in place before the box
      // is edited.
      test::WaitForRuns();
      QCoreApplication::processEvents();

      QTest::mousePress(s.at<Label>(b.clear), Qt::LeftButton);
      EXPECT_EQ(box->text(), "");
      EXPECT_TRUE(box->document()->isUndoAvailable()) << "撤销 is offered";
      QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
      // Undo brings back the exact bytes and the preview state as well, not only what the document
      // showed.
      EXPECT_EQ(box->text(), c.text);
      EXPECT_EQ(box->isPreview(), c.preview);

      SetClipboardText(pasted);
      QTest::mousePress(s.at<Label>(b.paste), Qt::LeftButton);
      // The paste label replaces the whole text with the clipboard, even though the box held
      // c.text.
      EXPECT_EQ(box->text(), pasted);
      EXPECT_FALSE(box->isPreview());
      QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(box->text(), c.text);
      // redo() is called on the box itself, which must restore the pasted text after the Ctrl+Z.
      box->redo();
      EXPECT_EQ(box->text(), pasted);
    }
  }
  // Typing after 清空 is a step of its own.
  TextBox* box = s.at<TextBox>(ctl::编辑框提取文本);
  tabs->setCurrentIndex(0);
  box->setText("a\nb");
  QTest::mousePress(s.at<Label>(ctl::标签23), Qt::LeftButton);
  QTest::keyClicks(box, "xy");
  EXPECT_EQ(box->text(), "xy");
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
  // The first undo removes only the typing, back to the cleared box; the second undoes the clear.
  EXPECT_EQ(box->text(), "");
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box->text(), "a\nb");
}

int HintWidth(const ListView& view, int row, int column) {
  // The style option is filled the way a view fills one, so the delegate returns the width the
  // cell is drawn at.
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.font = view.font();
  option.widget = &view;
  return view.itemDelegate()->sizeHint(option, view.list()->index(row, column)).width();
}

// A column is as wide as its widest cell as drawn, which need not be the longest in bytes
// or in characters: no cell shows "…" while the column could hold it.
TEST(ListView, ColumnsFitTheWidestCellAsDrawn) {
  // Repeats piece n times; an n of zero or less gives an empty string.
  auto times = [](const std::string& piece, int n) {
    std::string s;
    while (n-- > 0) s += piece;
    return s;
  };
  struct Case {
    const char* name;
    std::string filler;
    int fillers;
    std::string widest;
  } cases[] = {
      {"narrow letters, more bytes", std::string(60, 'i'), 5, std::string(40, 'W')},
      {"more long Chinese cells than are measured by bytes", times(PT("中"), 20), 25, std::string(35, 'W')},
      {"more long Latin cells than are measured by characters", std::string(40, 'i'), 25, times(PT("中"), 22)},
      {"text after a line separator", std::string(60, 'i'), 5, PT("a\u2028") + std::string(40, 'W')},
  };
  ListView view;
  view.resize(900, 300);
  ListModel* m = view.list();
  m->appendColumn(PT("序号"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m->clearRows();
    // The widest cell goes in the middle row, fillers/2, and one more filler row follows at 539,
    // so it is neither the first nor the last row.
    for (int r = 0; r < c.fillers; ++r) m->appendRow(r == c.fillers / 2 ? c.widest : c.filler);
    m->appendRow(c.filler);
    m->commit();
    const int widestRow = c.fillers / 2;
    // If the chosen widest cell were not drawn wider than a filler, the case would not test
    // anything.
    ASSERT_GT(HintWidth(view, widestRow, 0), HintWidth(view, 0, 0)) << "the case shows nothing otherwise";
    FitColumnWidths(&view);
    int needed = view.titleWidth(0);
    // The expected width is the largest of the title width and every cell's drawn width.
    for (int r = 0; r < m->rows(); ++r) needed = std::max(needed, HintWidth(view, r, 0));
    EXPECT_EQ(view.columnWidth(0), needed);
    QString plain = ToQString(c.widest);
    // The line separator is turned into a space before measuring, so the text after it counts too.
    plain.replace(QChar::LineSeparator, QChar(' '));
    EXPECT_GE(view.columnWidth(0), view.fontMetrics().horizontalAdvance(plain)) << "the whole cell is measured";
  }
}

QImage CellImage(ListView& view, int row) {
  // Grabs the viewport pixels inside the rectangle of column 0 of the given row.
  return view.viewport()->grab(view.visualRect(view.list()->index(row, 0))).toImage();
}

int Darkest(const QImage& image) {
  // The lowest grey level of all pixels; an empty image gives 255.
  int darkest = 255;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
  return darkest;
}

// Spaces and tabs in cells are seen, in grey, while the cell's text stays as it is.
TEST(ListView, SpacesAndTabsInCellsShowAsGreyMarks) {
  ListView view;
  view.resize(400, 200);
  ListModel* m = view.list();
  m->appendColumn("c");
  // The first row may wear the focus frame: the cells compared come after it.
  for (const char* cell : {"a b", "", " ", "\t", "\xA1\xA4" /* a real middle dot */}) m->appendRow(cell);
  m->commit();
  view.setColumnWidth(0, 300);
  view.show();
  QCoreApplication::processEvents();
  // Row 1 is empty and serves as the plain background.
  const int empty = Darkest(CellImage(view, 1));
  const int space = Darkest(CellImage(view, 2));
  const int tab = Darkest(CellImage(view, 3));
  const int dot = Darkest(CellImage(view, 4));
  EXPECT_LT(space, empty) << "a space is drawn";
  EXPECT_LT(tab, empty) << "a tab is drawn";
  // A larger grey value is lighter: the marks are drawn lighter than the real character in row 4.
  EXPECT_GT(space, dot) << "lighter than the text";
  EXPECT_GT(tab, dot) << "lighter than the text";
  EXPECT_EQ(m->data(m->index(0, 0), Qt::DisplayRole).toString(), QU("a b"));
  view.setWhitespaceMarks(false);  // as in the syntax help
  QCoreApplication::processEvents();
  // With the marks off, the space row is no darker than the empty row.
  EXPECT_EQ(Darkest(CellImage(view, 2)), empty);
}

}  // namespace
}  // namespace zk
