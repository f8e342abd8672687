// The reference card of the third tab: its rows, the right click that copies a
// term, and the examples its descriptions give, run through the engine.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include "core/MatchOptions.h"
#include "core/RegexEngine.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ControlNames.h"
#include "ui/Resources.h"
#include "ui/SyntaxHelp.h"

namespace zk {
namespace {

using Strings = std::vector<std::string>;

const Strings kTerms = {
    "<#zk#>", "无大小写", "单行", "多行", "扩展", "替换全部", "矫正换行", "自动执行", "\\", "^", "$", "*", "+", "?",
    ".", "*?", "+?", "??", "{n,m}?", "{n,}?", "(exp)", "(?<name>exp)", "x|y", "(?:exp)", "(?=exp)", "(?<=exp)",
    "(?!exp)", "(?<!exp)", "(?#comment)", "{n}", "{n,}", "{n,m}", "[xyz]", "[^xyz]", "[a-z]", "[^m-z]", "\\b",
    "\\B", "\\d", "\\D", "\\f", "\\n", "\\r", "\\s", "\\S", "\\t", "\\v", "\\w", "\\W", "\\num", "\\n", "\\0nn",
    "\\xnn", "\\unnnn", "\\cN", "\\A", "\\Z", "\\z", "\\G", "\\p{name}", "(?>exp)", "(?<x>-<y>exp)",
    "(?im-nsx:exp)", "(?im-nsx)", "(?(exp)yes|no)", "(?(exp)yes)", "(?(name)yes|no)", "(?(name)yes)"};

// Rows 1 to 8 and 21 (1-based) as they must read.
const std::pair<int, const char*> kQuoted[] = {
    {1, "本助手支持的多个表达式分隔符。"},
    {2, "匹配时忽略英文字母的大小写"},
    {3, "使小数点 \".\" 可以匹配包含换行符（\\n）在内的任意字符。默认情况下，小数点只匹配换行符以外的任意字符，"
        "不匹配换行符。"},
    {4, "使 ^ 符号除了能够匹配字符串开始位置外，还能匹配换行符（\\n）之后的位置；使 $ "
        "符号除了能够匹配字符串结束位置外，还能匹配换行符之前的位置。单行模式(SINGLELINE) 和 多行模式(MULTILINE) "
        "虽然听起来相互矛盾，但却是作用在不同的地方。因此它们是可以组合使用的。在指定了 "
        "多行模式(MULTILINE)之后，如果需要仅匹配字符串开始和结束位置，可以使用 \\A 和 \\Z。"},
    {5, "忽略表达式中的空白字符，并且把从 # 开始到该行行末的内容视为注释。默认情况下，正则表达式中的空格，"
        "换行等字符将可以匹配相应的字符。指定了 扩展模式(EXTENDED) "
        "模式后，如果要在正则表达式中表示空白字符比如空格符号（space）时，应该用 \\x20 表示，"
        "如果要在表达式中表示 # 符号，应该用 \\# 表示。"},
    {6, "替换匹配到的全部，不打勾则只替换第一个匹配项。"},
    {7, "标准的换行是\\r\\n组成的，但有些内容只有\\r或\\n，启用本项将在执行正则前矫正为标准的\\r\\n"},
    {8, "正则提取或正则替换的内容改变时，程序会自动执行提取或替换。如果要处理的数据过大，请取消自动执行。"},
    {21, "匹配exp,并捕获文本到自动命名的组里，引用时可以使用 $1 $2 $3 等按捕获组的编号顺序；替换时 ${1:upper} "
         "把组的文本变为大写，${1:lower} 变为小写，${1:capitalize} 只把第一个字母变为大写"},
};

// Reads the raw resource bytes, not decoded text, so line breaks and encoding can be checked byte
// by byte.
TEST(SyntaxHelp, TextIs68LinesOfTermAndDescriptionInGb18030WithCrLf) {
  const std::string text = ResourceBytes(kSyntaxHelpResource);
  ASSERT_FALSE(text.empty());
  // If decoding to UTF-8 and re-encoding with ToProgramText gives back the same bytes, that counts
  // as proof that each byte belongs to a GB18030 character.
  EXPECT_EQ(ToProgramText(ToUtf8(text)), text) << "every byte is part of a GB18030 character";
  // A trailing CR LF would be counted below as one more separator, reporting 69 lines where the
  // file holds 68.
  EXPECT_NE(text.substr(text.size() - 2), "\r\n") << "no line break after the last line";
  // Lines are counted by their separators, so the count starts at 1: 67 CR LF pairs give 68 lines.
  size_t lines = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      // The `i > 0` guard keeps `text[i - 1]` in range; an LF at byte 0 counts as lone.
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at byte " << i;
    }
    if (text[i] == '\r') {
      // A CR as the last byte has no partner and counts as lone. Only CR advances the count, so
      // each CR LF pair adds one line.
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "lone CR at byte " << i;
      ++lines;
    }
  }
  EXPECT_EQ(lines, 68u);
  // SplitSyntaxHelp divides each line into term and description; a "::" still inside a description
  // means its line held a second separator.
  for (const SyntaxHelpRow& row : SplitSyntaxHelp(text))
    EXPECT_EQ(row.description.find("::"), std::string::npos) << "one \"::\" a line: " << ToUtf8(row.term);
}

// Builds the whole window and reads the list's model cells: column 0 is the term, column 1 the
// description.
TEST(SyntaxHelp, ListHoldsTheTermsInOrderWithTheirDescriptionsAndFittedColumns) {
  test::Started s;
  ListView* view = s.at<ListView>(ctl::语法);
  const auto cells = test::Cells(view->list());
  ASSERT_EQ(cells.size(), 68u);
  Strings terms;
  for (const auto& row : cells) terms.push_back(row[0]);
  EXPECT_EQ(terms, kTerms);
  // kQuoted numbers rows from 1, so `row - 1` is the cell index.
  for (const auto& [row, description] : kQuoted) EXPECT_EQ(cells[row - 1][1], description) << "row " << row;
  // `r` counts from 0: starting at 8 skips rows 1 to 8, which were compared in full above. Index
  // 20 is row 21.
  for (size_t r = 8; r < cells.size(); ++r) {
    if (r == 20) continue;  // row 21, quoted above
    const std::string& d = cells[r][1];
    // The size is in UTF-8 bytes, so 20 bytes is about seven Chinese characters. This rejects an
    // empty or bare description.
    EXPECT_GT(d.size(), 20u) << "row " << r + 1 << " has a description of its own";
    EXPECT_TRUE(d.ends_with("。")) << "row " << r + 1 << ": " << d;
  }
  // Both columns hold a cell longer than their title, so both are sized to their content.
  const QFontMetrics header(view->horizontalHeader()->font());
  for (int c = 0; c < 2; ++c) {
    // The 16 pixels on top of the title's advance allow for header padding. A column sized only to
    // its title would not pass the check.
    const int titleWidth = header.horizontalAdvance(ToQString(view->list()->title(c))) + 16;
    EXPECT_GT(view->columnWidth(c), titleWidth) << "column " << c;
  }
  // Rows are fixed at 20 pixels high.
  EXPECT_EQ(view->verticalHeader()->defaultSectionSize(), 20);
}

TEST(SyntaxHelp, RightClickCopiesTheTermOfTheRowClicked) {
  test::Started s;
  // Index 2 is the third tab; making it current lays out the list's viewport so clicks can land on
  // rows.
  s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(2);
  ListView* view = s.at<ListView>(ctl::语法);
  auto rightClick = [view](QPoint at) {
    // The clipboard is preset so that each result shows what the click itself wrote.
    QGuiApplication::clipboard()->setText(QU("before"));
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
    return FromQString(QGuiApplication::clipboard()->text());
  };
  auto rowAt = [view](int row) {  // 1-based, as the rows are counted
    // The click lands on the description cell (column 1), yet the term from column 0 is what gets
    // copied.
    const QModelIndex index = view->model()->index(row - 1, 1);
    // Scrolls the row into view first. For a row outside the viewport, visualRect would not give a
    // point that hits it.
    view->scrollTo(index);
    return view->visualRect(index).center();
  };
  EXPECT_EQ(rightClick(rowAt(39)), "\\d");
  // The right click also makes the row current; the index counts from 0, so row 39 is 38.
  EXPECT_EQ(view->currentRowIndex(), 38);
  EXPECT_EQ(rightClick(rowAt(42)), "\\n");
  // Row 51 carries the same term as row 42 (see kTerms), so both copy "\n".
  EXPECT_EQ(rightClick(rowAt(51)), "\\n");
  EXPECT_EQ(ToUtf8(rightClick(rowAt(22))), "(?<name>exp)");
  EXPECT_EQ(ToUtf8(rightClick(rowAt(1))), "<#zk#>");
  // Off the rows with no current row there is nothing to copy.
  view->list()->clearRows();
  view->setCurrentIndex({});
  // Gives "" rather than "before": a click that hits no row, with no current row, still overwrites
  // the clipboard, with empty text.
  EXPECT_EQ(rightClick(QPoint(5, 5)), "");
}

// A description wider than its column shows whole as a tooltip; one that fits shows none.
TEST(SyntaxHelp, CutDescriptionsShowWholeAsATooltip) {
  test::Started s;
  // The window is shown so the viewport is visible when the tooltip event arrives.
  s.window()->show();
  s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(2);
  ListView* view = s.at<ListView>(ctl::语法);
  // At 120 pixels, row 4's long description cannot fit.
  view->setColumnWidth(1, 120);
  auto tooltipAt = [view](int row, int column) {
    const QModelIndex index = view->model()->index(row, column);
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // Builds the ToolTip help event that hovering would produce, with both local and global
    // positions. sendEvent delivers it synchronously, so QToolTip can be read on the next line.
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  // Index 3 counts from 0, so this is row 4, whose full text is quoted in kQuoted.
  const QString tip = tooltipAt(3, 1);
  EXPECT_TRUE(tip.contains(QU("使 ^ 符号除了能够匹配字符串开始位置外"))) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QU("可以使用 \\A 和 \\Z。"))) << "the whole text";
  // Widened to 400 pixels, column 0 holds row 4's short term with room to spare.
  view->setColumnWidth(0, 400);
  const QString term = view->model()->index(3, 0).data().toString();
  EXPECT_FALSE(tooltipAt(3, 0).contains(QU(">") + term + QU("<"))) << "a term that fits";
}

// Each example a description gives, with what the engine finds under the window's
// initial options (ignore case and multi-line on).
TEST(SyntaxHelp, ExamplesInTheDescriptionsAreTrueForTheEngine) {
  // Each case runs one expression on a fresh engine. With `replacement` set, `found` holds the
  // single string Replace returns, e.g. row 22 turns "2024-5" into "5/2024" through the named
  // groups 年 and 月.
  struct Case {
    int row;  // 1-based
    const char* expression;
    const char* text;
    Strings found;             // every match in order
    // Null selects SearchAll; any other value selects Replace.
    const char* replacement = nullptr;  // then `found` holds the one result
    // Defaults to on, matching the window. Row 35 turns it off to show "[a-z]" then finds only "a"
    // in "aB".
    bool ignoreCase = true;
    // False where the case joins several escapes, or uses a variant (e.g. "\x0c\cL\f"), that the
    // description doesn't spell out as one string.
    bool shown = true;  // the expression is written in the row's description
  } cases[] = {
      {9, "\\.", "a.b", {"."}},
      {9, "\\\\", "a\\b", {"\\"}},
      {9, "\\(", "f(x)", {"("}},
      {10, "^\\d+", "12 ab\r\n34 cd", {"12", "34"}},
      {11, "\\d+$", "ab 12", {"12"}},
      {11, "\\d+$", "12 ab", {}},
      {12, "zo*", "z zo zoo", {"z", "zo", "zoo"}},
      {13, "zo+", "z zo zoo", {"zo", "zoo"}},
      {14, "colou?r", "color colour", {"color", "colour"}},
      {15, "a.c", "abc a中c a\r\nc", {"abc", "a中c"}},
      {16, "<.*?>", "<b>粗</b>", {"<b>", "</b>"}},
      {16, "<.*>", "<b>粗</b>", {"<b>粗</b>"}},
      {17, "a+?", "aaa", {"a", "a", "a"}},
      {18, "ab??", "abc", {"a"}},
      {18, "ab??c", "abc", {"abc"}},
      {19, "a{2,3}?", "aaaaa", {"aa", "aa"}},
      {20, "\\d{2,}?", "12345", {"12", "34"}},
      {22, "(?<年>\\d{4})-(?<月>\\d+)", "2024-5", {"5/2024"}, "${月}/${年}"},
      {23, "z|food", "z food", {"z", "food"}},
      {23, "(z|f)ood", "zood food", {"zood", "food"}},
      {24, "industr(?:y|ies)", "industry industries", {"industry", "industries"}},
      {25, "\\d+(?=元)", "12元 34角", {"12"}},
      {26, "(?<=￥)\\d+", "价格￥128", {"128"}},
      {27, "\\d{3}(?!\\d)", "12345", {"345"}},
      {28, "(?<!\\d)\\d{3}(?!\\d)", "12 345 6789", {"345"}},
      {29, "\\d{4}(?#年份)", "2024", {"2024"}},
      {30, "o{2}", "food Bob", {"oo"}},
      {31, "o{2,}", "foooood", {"ooooo"}},
      {32, "\\d{3,4}", "12 345 6789", {"345", "6789"}},
      {33, "[abc]", "plain", {"a"}},
      {33, "[，。！]", "好，走！", {"，", "！"}},
      {34, "[^abc]", "plain", {"p", "l", "i", "n"}},
      {35, "[a-z]", "aB", {"a", "B"}},
      {35, "[a-z]", "aB", {"a"}, nullptr, false},
      {35, "[\\u4e00-\\u9fa5]", "a中b", {"中"}},
      {36, "[^m-z]", "may", {"a"}},
      {37, "er\\b", "never verb", {"er"}},
      {37, "er\\b", "verb", {}},
      {38, "er\\B", "verb", {"er"}},
      {38, "er\\B", "never", {}},
      {39, "\\d", "1１２３x", {"1", "１", "２", "３"}, nullptr, true, false},
      {40, "\\D+", "ab12cd", {"ab", "cd"}},
      {41, "\\x0c\\cL\\f", "\f\f\f", {"\f\f\f"}, nullptr, true, false},
      {42, "\\x0a\\cJ\\n", "\n\n\n", {"\n\n\n"}, nullptr, true, false},
      {43, "\\r\\n", "a\r\nb", {"\r\n"}},
      {43, "\\x0d\\cM", "\r\r", {"\r\r"}, nullptr, true, false},
      {44, "\\s+", "a 　b", {" 　"}},
      {45, "\\S+", "ab  cd", {"ab", "cd"}},
      {46, "\\x09\\cI\\t", "\t\t\t", {"\t\t\t"}, nullptr, true, false},
      {47, "\\x0b\\cK\\v", "\v\v\v", {"\v\v\v"}, nullptr, true, false},
      {47, "\\v", "a\r\nb\fc", {}, nullptr, true, false},
      {48, "\\w+", "name=张三_1", {"name", "张三_1"}},
      {49, "\\W", "a+b=c", {"+", "="}},
      {50, "(\\w)\\1", "hello", {"ll"}},
      {51, "\\101", "A", {"A"}},
      {52, "\\041", "!", {"!"}},
      {52, "\\011", "\t", {"\t"}},
      {53, "\\x41", "A", {"A"}},
      {53, "\\x20", "a b", {" "}},
      {54, "\\u6b63", "正则", {"正"}},
      {55, "\\cM\\cJ", "a\r\nb", {"\r\n"}, nullptr, true, false},
      {56, "\\A\\d+", "12\r\n34", {"12"}},
      {57, "\\d+\\Z", "12\r\n34", {"34"}},
      {58, "a\\z", "aba", {"a"}},
      {59, "\\G\\d", "123a45", {"1", "2", "3"}},
      {60, "\\p{Han}", "a中b", {"中"}},
      {60, "\\p{L}", "aé中1", {"a", "é", "中"}},
      {60, "\\p{Lu}", "aBc", {"B"}},
      {61, "(?>a+)b", "aab", {"aab"}},
      {61, "(?>a+)a", "aab", {}},
      {62, "\\((?:[^()]|(?R))*\\)", "(a(b)c)", {"(a(b)c)"}},
      {62, "(?<x>-<y>a)", "a -<y>a", {"-<y>a"}, nullptr, true, false},
      {63, "(?i:a)b", "Ab AB", {"Ab"}, nullptr, false},
      {64, "(?-i)abc", "abc ABC", {"abc"}},
      {65, "(?(\\d)\\d+|[a-z]+)", "12ab", {"12", "ab"}},
      {66, "a(?(\\d)\\d{2})", "a12 ab", {"a12", "a"}},
      {67, "(?<k>\\()?\\d+(?(k)\\)|元)", "(12) 34元", {"(12)", "34元"}},
      {68, "(?<k>\\()?\\d+(?(k)\\))", "(12) 34", {"(12)", "34"}},
  };
  // Parses the same resource bytes the list shows, so the row numbers agree with kTerms.
  const std::vector<SyntaxHelpRow> rows = SplitSyntaxHelp(ResourceBytes(kSyntaxHelpResource));
  ASSERT_EQ(rows.size(), 68u);
  for (const Case& c : cases) {
    // A row can have several cases, so each failure is labelled with both the row and the
    // expression.
    SCOPED_TRACE(testing::Message() << "row " << c.row << ": " << c.expression);
    // The example is the one the row shows.
    const std::string description = ToUtf8(rows[c.row - 1].description);
    if (c.shown) {
      EXPECT_NE(description.find(c.expression), std::string::npos) << description;
    }
    MatchOptions options;
    // Only ignoreCase is set, so everything else comes from MatchOptions' defaults. The row 10
    // case expects "^\d+" to find both "12" and "34" across a CR LF under them.
    options.ignoreCase = c.ignoreCase;
    RegexEngine engine;
    engine.Compile(PT(c.expression), options);
    // An ASSERT inside the loop ends the whole test at the first expression that fails to compile,
    // printing the engine's message.
    ASSERT_TRUE(engine.IsCompiled()) << ToUtf8(engine.CompileStatus().message);
    Strings found;
    if (c.replacement) {
      found.push_back(ToUtf8(engine.Replace(PT(c.text), PT(c.replacement))));
    } else {
      // SearchAll returns the match count, and MatchText counts from 1. Example: "\d{3}(?!\d)" on
      // "12345" rejects "123" and "234" because a digit follows each, and returns 1 with "345".
      const int n = engine.SearchAll(PT(c.text));
      for (int i = 1; i <= n; ++i) found.push_back(ToUtf8(engine.MatchText(i)));
    }
    EXPECT_EQ(found, c.found);
  }
}

}  // namespace
}  // namespace zk
