// The expression library: the user's file beside the program, the combo box it
// fills, and the insertion into the expression box worked in last.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/TimingGoals.h"

#include <fstream>
#include <random>

#include "core/FileAccess.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ControlNames.h"
#include "ui/ExpressionLibrary.h"
#include "ui/Resources.h"

namespace zk {
namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Default contents of the library file written on first start. Joined puts CRLF between these
// lines, PT turns them into program text, and the result must be exactly 1062 bytes. The three
// apostrophe lines are comments and the blank line is dropped, which leaves 16 entries. The
// adjacent literals in two entries join into one line each.
const char* const kDefaultLines[] = {
    "'  你可以自由编辑这里的正则内容，一行一个，格式为：正则名字::正则表达式",
    "'  这里的内容将被显示到软件的快速插入组合框。",
    "'  你可以点击软件主页进官网查看Zelk分享的表达式，然后复制到下面粘贴。",
    "",
    "多表达式分隔符::<#zk#>",
    "网址::([a-zA-z]+://|www.)[^\\u4e00-\\u9fa5\\s\"<>]+",
    "网址(高级)::[a-zA-z]+://[^\\s\\u4e00-\\u9fa5<>\"]*|[^\\s\\u4e00-\\u9fa5<>\"]*(\\.cn|\\.net|\\.org|\\.cc|\\.info|"
    "\\.name|\\.top|\\.ren|\\.xyz|\\.wang|\\.pw|\\.tw|\\.hk|\\.com)",
    "空行及行的首尾空::<[\\s\\S]+?><#zk#>^[　 \\t]*$(\\r\\n|\\r|\\n)|^[ 　\\t]+|[ 　\\t]+$",
    "空行::^[　 \\t]*$(\\r\\n|\\r|\\n)",
    "非标准换行::\\r(?!\\n)|(?<!\\r)\\n",
    "行的首尾空::|^[ 　\\t]+|[ 　\\t]+$",
    "只7位数字::(?<!\\d)\\d{7}(?!\\d)",
    "HTML标签::<[\\s\\S]+?>",
    "HTML注释::<!--[^\\r\\n]*?-->|/\\*[\\s\\S]*?\\*/",
    "HTML杂标签范围::<input[^<]*>|<head[\\s\\S]*?>[\\s\\S]*?/head>|<button[\\s\\S]*?>[\\s\\S]*?/button>|<select[\\s\\S]*?>"
    "[\\s\\S]*?/select>|<script[\\s\\S]*?>[\\s\\S]*?/script>|<style[\\s\\S]*?>[\\s\\S]*?/style>|<object[\\s\\S]*?>"
    "[\\s\\S]*?/object>",
    "锚文本代码::<a[\\s\\S]+?>[\\s\\S]+?/a>",
    "锚文本的链接代码::<a[\\s\\S]+?>|</a>",
    "空字符::\\s|　",
    "非数字字母::[^\\w\\-\\,\\.]",
    "非中文数字字母::[^\\u4e00-\\u9fa5a-zA-Z]",
};

// The 37 items after the user's section, in order.
const Strings kBuiltinNames = {
    "【网页】", "匹配HTML标记", "匹配链接地址", "匹配链接地址及标题", "匹配网址URL", "匹配IP地址", "匹配Email地址",
    "匹配图片引用地址", "匹配帐号是否合法", "【号码】", "匹配国内电话号码", "匹配腾讯QQ号", "匹配中国邮政编码",
    "匹配身份证", "【字符】", "匹配中文字符", "匹配双字节字符", "匹配空白行", "匹配首尾空白字符", "匹配多行文本",
    "【英文】", "匹配26字母英文单词", "匹配26字母大写英文单词", "匹配26字母小写英文单词",
    "匹配包含数字的26字母英文单词", "匹配英文单词(包含数字、下划线)", "【数字】", "匹配正整数", "匹配负整数",
    "匹配整数", "匹配非负整数(正整数 + 0)", "匹配非正整数(负整数 + 0)", "匹配正浮点数", "匹配负浮点数",
    "匹配浮点数", "匹配非负浮点数(正浮点数 + 0)", "匹配非正浮点数(负浮点数 + 0)"};

// Puts CRLF between lines but not after the last one, so {"a", "b"} gives "a\r\nb". A trailing
// break would add an empty item when the program reads the file.
std::string Joined(const Strings& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
  return out;
}

// Raw bytes with no decoding, so the tests can compare the exact encoding that was written or
// kept.
std::string ReadBytes(const fs::path& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

// Binary mode writes CRLF and zero bytes as given, with no newline translation.
void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A program started on a run directory prepared by `prepare`.
struct StartedOn {
  // Declared before app, so the directory outlives the program that reads it.
  QTemporaryDir dir;
  std::unique_ptr<App> app;
  // prepare runs before App is built, so whatever it writes is what the program finds at start-up.
  explicit StartedOn(const std::function<void(const fs::path&)>& prepare) {
    prepare(dir.path().toStdString());
    app = std::make_unique<App>(dir.path().toStdString());
  }
  // The library is always this fixed name inside the run directory.
  fs::path libraryFile() const { return fs::path(dir.path().toStdString()) / "自定义正则.txt"; }
  ExpressionLibrary* library() const { return LibraryOf(app->mainWindow()); }
  // Names and expressions of the items before "【网页】", in UTF-8.
  std::vector<std::pair<std::string, std::string>> userSection() const {
    std::vector<std::pair<std::string, std::string>> out;
    const ExpressionLibrary* l = library();
    // Stops at the first built-in section header, or walks the whole library if none is found.
    // Item 0, the user header, is part of the result.
    for (int i = 0; i < l->size() && l->name(i) != PT("【网页】"); ++i)
      out.emplace_back(ToUtf8(l->name(i)), ToUtf8(l->expression(i)));
    return out;
  }
};

// With no library file, the program writes the default one and shows 54 items: the user header,
// the 16 default entries and the 37 built-ins.
TEST(ExpressionLibrary, FirstStartWritesTheDefaultFileAndShows54Items) {
  StartedOn s([](const fs::path&) {});
  const std::string expected = Joined(Strings(std::begin(kDefaultLines), std::end(kDefaultLines)));
  const std::string file = ReadBytes(s.libraryFile());
  // Also checks that a second start would read the same default bytes back.
  EXPECT_EQ(file.size(), 1062u);
  EXPECT_EQ(file, PT(expected));
  EXPECT_EQ(ResourceBytes(kBuiltinLibraryResource).size(), 1342u);

  QComboBox* combo = Control<QComboBox>(s.app->mainWindow(), ctl::组合框经典正则);
  ASSERT_EQ(combo->count(), 54);
  EXPECT_EQ(combo->currentIndex(), 0) << "the first item is made current at start-up";
  EXPECT_EQ(combo->itemText(0), QU("【自定义正则】"));
  EXPECT_EQ(combo->itemText(1), QU("多表达式分隔符"));
  Strings builtin;
  // Built-ins start at 17, which is 1 header plus 16 user entries.
  for (int i = 17; i < combo->count(); ++i) builtin.push_back(combo->itemText(i).toStdString());
  EXPECT_EQ(builtin, kBuiltinNames);
  const ExpressionLibrary* l = s.library();
  EXPECT_EQ(ToUtf8(l->expression(1)), "<#zk#>");
  EXPECT_EQ(ToUtf8(l->expression(16)), "[^\\u4e00-\\u9fa5a-zA-Z]");
  // Index 22 is 17 + 5, the sixth built-in name, "匹配IP地址". Index 45 is "匹配负整数" and index 53 is the
  // last built-in.
  EXPECT_EQ(ToUtf8(l->expression(22)), "\\d+\\.\\d+\\.\\d+\\.\\d+");
  EXPECT_EQ(ToUtf8(l->expression(45)), "^-[1-9]\\d*$ ") << "the expression keeps its blank";
  EXPECT_EQ(ToUtf8(l->expression(53)), "^(-([1-9]\\d*\\.\\d*|0\\.\\d*[1-9]\\d*))|0?\\.0+|0$");
  EXPECT_EQ(l->expression(17), "") << "a section header has no expression";
  EXPECT_EQ(combo->itemData(22, Qt::ToolTipRole).toString(), QU("\\d+\\.\\d+\\.\\d+\\.\\d+"))
      << "the drop-down shows each item's expression as its tooltip";
  // A header carries no tooltip data at all, not even an empty string.
  EXPECT_FALSE(combo->itemData(17, Qt::ToolTipRole).isValid());
}

// Lines split only on CRLF, and "::" separates the name from the expression. A third part is
// dropped. Apostrophe-first lines and blank-only lines give no item, yet a trailing CRLF or a file
// with no entries still leaves one empty item.
TEST(ExpressionLibrary, UserFileLinesBecomeEntries) {
  using Section = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    std::string file;  // UTF-8, turned into program text
    Section expected;
  } cases[] = {
      {"a final line break leaves an empty item", "a::1\r\nb::2\r\n", {{"a", "1"}, {"b", "2"}, {"", ""}}},
      {"no line break after the last entry", "a::1\r\nb::2", {{"a", "1"}, {"b", "2"}}},
      {"all entries deleted", "", {{"", ""}}},
      {"only comments left", "' one\r\n' two\r\n", {{"", ""}}},
      {"a comment as the last line without a line break",
       "a::1\r\n' note",
       {{"a", "1"}, {"' note", ""}}},
      {"three parts", "n::e::x", {{"n", "e"}}},
      {"no name", "::e", {{"", "e"}}},
      {"no expression", "just a name", {{"just a name", ""}}},
      {"blanks, tabs and full-width blanks only", "a::1\r\n \t　\r\n\r\n　\r\nb::2", {{"a", "1"}, {"b", "2"}}},
      {"a comment needs its apostrophe first", " 'x::1\r\n'y::2\r\n", {{" 'x", "1"}, {"", ""}}},
      {"lone line feeds do not split", "a::1\nb::2", {{"a", "1\nb"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // c is captured by reference; this is fine because prepare runs inside the constructor, while
    // c is still alive.
    StartedOn s([&](const fs::path& dir) { WriteBytes(dir / "自定义正则.txt", PT(c.file)); });
    Section expected = {{"【自定义正则】", ""}};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(s.userSection(), expected);
    // The 37 built-ins always follow the user section.
    EXPECT_EQ(s.library()->size(), static_cast<int>(expected.size()) + 37);
    // Reading never writes back, even when the file has lines that are dropped.
    EXPECT_EQ(ReadBytes(s.libraryFile()), PT(c.file)) << "the user's file is never rewritten";
  }
}

// Each line in its own encoding: the file is GB18030, a line added by a UTF-8 tool is UTF-8;
// bytes that are neither stay bytes, and a zero byte ends the text.
TEST(ExpressionLibrary, FileIsReadLineByLineUpToTheFirstZero) {
  // The first line is program text, the second a UTF-8 literal from this source, and the third
  // holds two bytes that fit neither. The third expression must equal ToUtf8 of those same two
  // bytes.
  const std::string mixed = PT("名字::表达式\r\n") + "日期::\\d{4}-\\d{2}\r\n" + "x::\xFF\x81";
  StartedOn s([&](const fs::path& dir) { WriteBytes(dir / "自定义正则.txt", mixed); });
  EXPECT_EQ(s.userSection(), (std::vector<std::pair<std::string, std::string>>{
                                 {"【自定义正则】", ""}, {"名字", "表达式"}, {"日期", "\\d{4}-\\d{2}"}, {"x", ToUtf8("\xFF\x81")}}));
  EXPECT_EQ(Control<QComboBox>(s.app->mainWindow(), ctl::组合框经典正则)->itemText(2), QStringLiteral("日期"));
  EXPECT_EQ(ReadBytes(s.libraryFile()), mixed) << "the user's file is never rewritten";

  // The explicit length keeps the zero byte in the string; a plain char pointer would stop at it.
  // Everything after the zero is expected to be ignored, which leaves "b" as a name with no
  // expression.
  StartedOn z([](const fs::path& dir) { WriteBytes(dir / "自定义正则.txt", std::string("a::1\r\nb\0c::2\r\nd::3", 17)); });
  EXPECT_EQ(z.userSection(), (std::vector<std::pair<std::string, std::string>>{{"【自定义正则】", ""}, {"a", "1"}, {"b", ""}}));
}

// AppendToLibrary returns an empty string on success and a message otherwise.
TEST(ExpressionLibrary, AnEntryIsAddedToTheFileAsItIsNowInItsEncoding) {
  QTemporaryDir dir;
  const fs::path file = fs::path(dir.path().toStdString()) / "自定义正则.txt";
  struct Refused {
    const char *name, *expression;
  } refused[] = {{"a\r\nb", "x"}, {"a", "x\ny"}, {"", "x"}, {"'注释", "x"}, {"a::b", "x"}, {"a", "x::y"}};
  WriteBytes(file, PT("旧::1"));
  for (const Refused& r : refused) EXPECT_NE(AppendToLibrary(file, PT(r.name), PT(r.expression)), "") << r.name;
  EXPECT_EQ(ReadBytes(file), PT("旧::1")) << "a refusal leaves the file alone";
  EXPECT_EQ(AppendToLibrary(file, PT("年份"), PT("\\d{4}")), "");
  // A CRLF goes before the new line and none after it, and the new line uses the file's GB18030
  // encoding.
  EXPECT_EQ(ReadBytes(file), PT("旧::1\r\n年份::\\d{4}")) << "GB18030 like the rest";
  WriteBytes(file, PT("旧::1\r\n") + "新::2\r\n");  // a UTF-8 line last
  EXPECT_EQ(AppendToLibrary(file, PT("年份"), PT("\\d{4}")), "");
  // The file already ends in CRLF, yet another CRLF is still put before the entry, leaving a blank
  // line. The entry is written in UTF-8, like the last line.
  EXPECT_EQ(ReadBytes(file), PT("旧::1\r\n") + "新::2\r\n\r\n年份::\\d{4}");
}

// Nothing is written over what is at the file's path; what cannot be read gives an empty user section.
TEST(ExpressionLibrary, WhatCannotBeReadOrWrittenLeavesTheBuiltinEntries) {
  // This is the same user section an empty file gives: the header plus one empty item.
  const std::vector<std::pair<std::string, std::string>> empty = {{"【自定义正则】", ""}, {"", ""}};
  {
    // A directory at the file's path can be neither read as a library nor replaced by the default
    // file.
    StartedOn s([](const fs::path& dir) { fs::create_directory(dir / "自定义正则.txt"); });
    EXPECT_TRUE(fs::is_directory(s.libraryFile()));
    EXPECT_EQ(s.userSection(), empty);
    // 39 is the 2 items of the empty user section plus the 37 built-ins.
    EXPECT_EQ(s.library()->size(), 39);
  }
  {
    // A run directory that does not exist and cannot be made: a regular file stands in its path.
    QTemporaryDir dir;
    const fs::path blocker = fs::path(dir.path().toStdString()) / "file";
    WriteBytes(blocker, "x");
    // The run directory would have to be created under a regular file, which fails.
    App app(blocker / "run");
    EXPECT_EQ(LibraryOf(app.mainWindow())->size(), 39);
    // Index 2 is the first built-in, after the header and the empty item.
    EXPECT_EQ(ToUtf8(LibraryOf(app.mainWindow())->name(2)), "【网页】");
  }
}

// The window still starts, in reasonable time, on a library file of many megabytes.
TEST(ExpressionLibrary, HugeOrBinaryFileStillStarts) {
  // Under valgrind, where the time is not checked, one megabyte takes the same paths.
  const size_t size = test::UnderValgrind() ? 1 << 20 : 8 << 20;
  std::mt19937 random(7);
  std::string lines;
  // Lines "条目0::\d{0}", "条目1::\d{1}" and so on, with i % 9 digits, are added until size is
  // reached.
  for (int i = 0; lines.size() < size; ++i) lines += "条目" + std::to_string(i) + "::\\d{" + std::to_string(i % 9) + "}\r\n";
  std::string binary(size, '\0');
  // Values run from 1 to 255, so no byte is zero and the whole file is read.
  for (char& b : binary) b = static_cast<char>(1 + random() % 255);  // no zero byte to end the text early
  std::string longLine(size, 'x');
  lines = PT(lines);
  for (const std::string* file : {&lines, &binary, &longLine}) {
    QElapsedTimer timer;
    timer.start();
    StartedOn s([&](const fs::path& dir) { WriteBytes(dir / "自定义正则.txt", *file); });
    QComboBox* combo = Control<QComboBox>(s.app->mainWindow(), ctl::组合框经典正则);
    // Opening the popup makes the view lay out every item, which is part of the measured time.
    combo->showPopup();
    QApplication::processEvents();
    combo->hidePopup();
    if (test::TimingAsserted()) {
      EXPECT_LT(timer.elapsed(), 60000);
    }
    EXPECT_GE(combo->count(), 39);
    // The shown text is cut to kShownCharacters plus one character.
    EXPECT_LE(combo->itemText(1).size(), ExpressionLibrary::kShownCharacters + 1);
    if (file == &lines) {
      EXPECT_EQ(ToUtf8(s.library()->name(1)), "条目0");
      // Item 2 is line i = 1, so its expression is "\d{1}".
      EXPECT_EQ(ToUtf8(s.library()->expression(2)), "\\d{1}");
    }
    if (file == &longLine) {
      // All characters are ASCII 'x', so the name length equals the byte count.
      EXPECT_EQ(s.library()->name(1).size(), longLine.size()) << "kept whole, shown in part";
    }
  }
}

// Every test starts a fresh program through test::Started.
struct Insertion : ::testing::Test {
  test::Started s;
  QComboBox* combo = s.at<QComboBox>(ctl::组合框经典正则);
  QTabWidget* tabs = s.at<QTabWidget>(ctl::选择夹);
  TextBox* box(const char* name) const { return s.at<TextBox>(name); }

  void SetUp() override {
    // With auto-run off, text changes in the boxes start no runs while insertions are checked.
    s.at<QCheckBox>(ctl::选择框自动执行)->setChecked(false);
    s.window()->activateWindow();
    // Focus events, which choose the insertion target, arrive only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window(), int(test::StateDeadlineMs())));
  }
  int indexOf(const char* name) const { return combo->findText(QU(name)); }
  // The user opens the list and picks item i with the keyboard.
  void pick(int i) {
    // This goes through the popup with Return, the way a user picks. Picking the item that is
    // already current still counts, which the repeat-pick test relies on.
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    list->setCurrentIndex(list->model()->index(i, 0));
    QTest::keyClick(list, Qt::Key_Return);
    // The window manager gives the window back its activation once the list is gone.
    s.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window(), int(test::StateDeadlineMs())));
  }
  void clickInto(TextBox* target) {
    // (5, 5) lies inside the viewport, so the click gives the box keyboard focus.
    QTest::mouseClick(target->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  }
  // Looks up the index by combo text and reads the library at that index; this relies on the combo
  // and the library using the same indices.
  std::string expressionOf(const char* name) const { return std::string(LibraryOf(s.window())->expression(indexOf(name))); }
};

TEST_F(Insertion, NothingBeforeAnExpressionBoxHadTheFocus) {
  TextBox* sample = box(ctl::编辑框提取文本);
  clickInto(sample);
  ASSERT_TRUE(sample->hasFocus());
  pick(indexOf("匹配IP地址"));
  EXPECT_EQ(combo->currentIndex(), indexOf("匹配IP地址"));
  for (const char* name : {ctl::编辑框提取文本, ctl::编辑框提取表达式, ctl::编辑框匹配表达式, ctl::编辑框替换表达式})
    EXPECT_EQ(box(name)->text(), "") << name;
  // Only the three expression boxes can become targets; focusing the sample box sets none.
  EXPECT_EQ(Runs().insertionTarget, nullptr) << "a sample box is no target";
}

TEST_F(Insertion, GoesToTheLastExpressionBoxAlsoOnAHiddenTab) {
  tabs->setCurrentIndex(1);
  TextBox* replacements = box(ctl::编辑框替换表达式);
  clickInto(replacements);
  // The target is kept when its tab is hidden and the sample box takes focus.
  EXPECT_EQ(Runs().insertionTarget, replacements);
  tabs->setCurrentIndex(0);
  clickInto(box(ctl::编辑框提取文本));
  pick(indexOf("匹配中文字符"));
  EXPECT_EQ(replacements->text(), PT("[\\u4e00-\\u9fa5]"));
  EXPECT_EQ(box(ctl::编辑框提取表达式)->text(), "");
  // A box on a hidden tab cannot hold the keyboard focus; it is the window's focus
  // child, which gets the focus when its tab shows.
  EXPECT_EQ(s.window()->focusWidget(), replacements);
  tabs->setCurrentIndex(1);
  EXPECT_EQ(QApplication::focusWidget(), replacements);

  // Each of the three expression boxes becomes the target when it gets the focus.
  for (const auto& [tab, name] : {std::pair{0, ctl::编辑框提取表达式}, std::pair{1, ctl::编辑框匹配表达式}}) {
    tabs->setCurrentIndex(tab);
    clickInto(box(name));
    // The boxes start empty, so after the pick each holds exactly this item's expression,
    // "<#zk#>".
    pick(indexOf("多表达式分隔符"));
    EXPECT_EQ(box(name)->text(), "<#zk#>") << name;
  }
}

TEST_F(Insertion, ReplacesTheSelectionAtEveryPickOfTheSameItem) {
  TextBox* target = box(ctl::编辑框提取表达式);
  target->setText(PT("ab甲乙cd"));
  clickInto(target);
  QTextCursor cursor = target->textCursor();
  cursor.setPosition(2);
  cursor.setPosition(4, QTextCursor::KeepAnchor);  // "甲乙"
  target->setTextCursor(cursor);
  // Positions count characters, so 2 to 4 selects the two CJK characters.
  const int ip = indexOf("匹配IP地址");
  pick(ip);
  const std::string ipExpression = expressionOf("匹配IP地址");
  EXPECT_EQ(target->text(), PT("ab") + ipExpression + PT("cd"));
  // The same item again inserts again, at the caret after the first insertion.
  pick(ip);
  EXPECT_EQ(combo->currentIndex(), ip);
  // The second pick of the same item inserts again instead of being ignored as an unchanged
  // choice.
  EXPECT_EQ(target->text(), PT("ab") + ipExpression + ipExpression + PT("cd"));
  // A section header inserts nothing but still takes the selected text away.
  cursor = target->textCursor();
  // This selects "ab". Focus then leaves for the sample box and comes back with the selection put
  // back, to show that the target and its selection are kept through a loss of focus.
  cursor.setPosition(0);
  cursor.setPosition(2, QTextCursor::KeepAnchor);
  target->setTextCursor(cursor);
  clickInto(box(ctl::编辑框提取文本));
  target->setFocus();
  target->setTextCursor(cursor);
  pick(indexOf("【网页】"));
  // The header removes "ab" and adds nothing.
  EXPECT_EQ(target->text(), ipExpression + ipExpression + PT("cd"));
  EXPECT_TRUE(target->hasFocus());
}

TEST_F(Insertion, TargetThatIsGoneTakesNothing) {
  auto* stray = new TextBox(s.window());
  // The target is set by hand, then its widget is deleted.
  Runs().insertionTarget = stray;
  delete stray;
  clickInto(box(ctl::编辑框提取文本));
  pick(indexOf("匹配IP地址"));
  // The stored target notices the deletion: nothing is inserted and focus stays in the sample box.
  EXPECT_EQ(Runs().insertionTarget, nullptr);
  EXPECT_TRUE(box(ctl::编辑框提取文本)->hasFocus());
}

}  // namespace
}  // namespace zk
