// The header's links: the two tutorials written out at every click and handed to the
// desktop, the web addresses, and every example of both tutorials run in the window.
#include <QCheckBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/FileAccess.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ControlNames.h"
#include "ui/Resources.h"
#include "ui/Tutorials.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

std::string ReadBytes(const fs::path& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

// Reads the tutorial as kept in the source tree, so the tests can compare it with the copy
// compiled into the program.
std::string SourceFile(const char* name) { return ReadBytes(fs::path(ZK_SOURCE_DIR) / "resources" / name); }

// Each test gets fake dialogs that record every shell open instead of performing it, and a started
// program on its own temporary run directory; press() uses a mouse press at (5, 5) inside the
// label, not a full click.
struct Links : ::testing::Test {
  test::WithFakeDialogs fake;
  test::Started s;
  fs::path runDirectory() const { return s.app->runDirectory(); }
  void press(const char* name) const { QTest::mousePress(s.at<Label>(name), Qt::LeftButton, {}, QPoint(5, 5)); }
};

TEST_F(Links, EachClickWritesTheTutorialAgainAndOpensIt) {
  const struct {
    const char* link;
    const char* file;
    const char* resource;
  } links[] = {{ctl::超级链接框2, kBeginnerTutorialFile, kBeginnerTutorialResource},
               {ctl::超级链接框3, kAdvancedTutorialFile, kAdvancedTutorialResource}};
  for (const auto& l : links) {
    SCOPED_TRACE(l.file);
    const fs::path path = runDirectory() / l.file;
    const std::string stored = SourceFile(l.resource);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(ResourceBytes(l.resource), stored) << "compiled in byte for byte";
    // Cleared for each link, so the two entries checked below come only from this link's two
    // presses.
    fake.dialogs->shellOpened.clear();
    press(l.link);
    EXPECT_EQ(ReadBytes(path), stored);
    // Replaces the written tutorial with other bytes, so the second press passes only if it writes
    // the file again rather than keeping what is there.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "edited by the user";
    press(l.link);
    EXPECT_EQ(ReadBytes(path), stored) << "written again at every click";
    // Two presses give two opens of the very path that was written, not of the resource.
    EXPECT_EQ(fake.dialogs->shellOpened, Strings(2, path.string()));
  }
}

TEST_F(Links, UnwritableRunDirectoryOpensNothing) {
  QTemporaryDir dir;
  // The run directory is placed under a plain file, so it can never be created and no tutorial can
  // be written there.
  const fs::path blocker = fs::path(dir.path().toStdString()) / "file";
  std::ofstream(blocker) << "x";
  App app(blocker / "run");
  // Both links are pressed on this second program's window; the fixture's own fake dialogs record
  // for it too.
  QTest::mousePress(Control<Label>(app.mainWindow(), ctl::超级链接框2), Qt::LeftButton);
  QTest::mousePress(Control<Label>(app.mainWindow(), ctl::超级链接框3), Qt::LeftButton);
  EXPECT_TRUE(fake.dialogs->shellOpened.empty());
  // An empty run directory makes OpenTutorial return false before anything is written.
  EXPECT_FALSE(OpenTutorial({}, kBeginnerTutorialFile, "x")) << "no run directory: nothing written";
}

TEST_F(Links, WebLinksOpenTheirAddresses) {
  QWidget* w = s.window();
  QTest::mouseClick(Control<QToolButton>(w, ctl::图片Zelk软件), Qt::LeftButton);
  press(ctl::文字软件主页);
  QTest::mouseClick(Control<QToolButton>(w, ctl::图片软件主页), Qt::LeftButton);
  const std::string product = Control<QWidget>(w, ctl::文字软件主页)->property("address").toString().toStdString();
  // Three opens, in press order: the Zelk picture, then the home-page text, then the picture above
  // it.
  ASSERT_EQ(fake.dialogs->shellOpened.size(), 3u);
  EXPECT_TRUE(fake.dialogs->shellOpened[0].starts_with("https://"));
  // The Zelk picture opens an address of its own, not the one held by the home-page box.
  EXPECT_NE(fake.dialogs->shellOpened[0], product);
  EXPECT_EQ(fake.dialogs->shellOpened[1], product);
  EXPECT_EQ(fake.dialogs->shellOpened[2], product);
  // Both the hyperlink box and the picture above it open whatever address the box holds.
  Control<QWidget>(w, ctl::文字软件主页)->setProperty("address", QU("https://example.org/新"));
  press(ctl::文字软件主页);
  QTest::mouseClick(Control<QToolButton>(w, ctl::图片软件主页), Qt::LeftButton);
  // Only the entries after the first three are compared, so the new address must have come from
  // these two presses.
  EXPECT_EQ(Strings(fake.dialogs->shellOpened.begin() + 3, fake.dialogs->shellOpened.end()),
            Strings(2, "https://example.org/新"));
}

TEST(Tutorials, BeginnerIsAnHtml401PageInUtf8WithLfAndAWorkingTableOfContents) {
  const std::string page = ResourceBytes(kBeginnerTutorialResource);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\""));
  EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
  EXPECT_EQ(page.find('\r'), std::string::npos);
  // A UTF-8 byte order mark before the doctype would also have failed the check above; this names
  // that cause on its own.
  EXPECT_FALSE(page.starts_with("\xEF\xBB\xBF"));
  EXPECT_EQ(ToUtf8(ToProgramText(page)), page) << "valid UTF-8";
  EXPECT_GT(page.size(), 20000u);
  // Every link of the table of contents leads to an anchor of the page.
  const std::regex href("href=\"#([a-z0-9]+)\"");
  int links = 0;
  // The link count is raised in the loop's increment, so the check below counts every link that
  // was matched.
  for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator(); ++it, ++links)
    EXPECT_NE(page.find("name=\"" + (*it)[1].str() + "\""), std::string::npos) << (*it)[1].str();
  EXPECT_GE(links, 15);
  // The lookbehind topic is searched as "(?&lt;=" because the page escapes "<".
  for (const char* topic : {"分组", "|", "量词", "^", "(?=", "(?&lt;=", "$1"})
    EXPECT_NE(page.find(topic), std::string::npos) << topic;
}

TEST(Tutorials, AdvancedIsGb18030TextWithCrLfInNumberedChapters) {
  const std::string text = ResourceBytes(kAdvancedTutorialResource);
  // Converting to UTF-8 and back must give the same bytes, or the text is not valid GB18030.
  EXPECT_EQ(ToProgramText(ToUtf8(text)), text) << "valid GB18030";
  EXPECT_GT(text.size(), 20000u);
  EXPECT_TRUE(text.ends_with("\r\n"));
  // Every LF must follow a CR; ASSERT stops at the first lone one instead of reporting each.
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at byte " << i;
    }
  const std::string utf8 = ToUtf8(text);
  for (int chapter = 1; chapter <= 18; ++chapter)
    EXPECT_NE(utf8.find("\r\n第" + std::to_string(chapter) + "章 "), std::string::npos) << chapter;
  for (const char* topic : {"<#zk#>", "无大小写", "多行", "单行", "扩展", "替换全部", "矫正换行", "自动执行"})
    EXPECT_NE(utf8.find(topic), std::string::npos) << topic;
}

// ---------------------------------------------------------------- the examples

// An example as both tutorials write it: lines of "keyword：value", ↵ for a line break.
struct Example {
  std::string expression, replacement, text, result, options;
  bool replaces = false;
  Strings matches;
  // One row per found match, in order; each row holds that match's sub-texts.
  std::vector<Strings> groups;  // per match; empty when the example gives none
  // Tells an example with no 子文本 line apart from one whose rows are empty, so groups are compared
  // only when the example states them.
  bool hasGroups = false;
};

Strings Quoted(const std::string& list) {
  Strings out;
  // 「 and 」 are three bytes each in UTF-8, hence the +3 steps; "「ab」「c」" gives {"ab", "c"}, and an
  // unclosed 「 ends the list.
  for (size_t at = list.find("「"); at != std::string::npos; at = list.find("「", at)) {
    const size_t end = list.find("」", at);
    if (end == std::string::npos) break;
    out.push_back(list.substr(at + 3, end - at - 3));
    at = end + 3;
  }
  return out;
}

std::string LineBreaks(std::string s) {
  // ↵ takes three UTF-8 bytes and "\r\n" two, so the search resumes at at + 2; "a↵b" becomes
  // "a\r\nb".
  for (size_t at = s.find("↵"); at != std::string::npos; at = s.find("↵", at + 2)) s.replace(at, 3, "\r\n");
  return s;
}

std::vector<Example> ParseExamples(const std::string& utf8) {
  static const char* const kKeys[] = {"表达式：", "替换为：", "选项：", "文本：", "匹配：", "结果：", "子文本："};
  std::vector<Example> out;
  // Keyword lines collected until a line without a keyword; a keyword repeated within one example
  // keeps its last value.
  std::map<std::string, std::string> block;
  auto finish = [&] {
    // Runs of lines without keywords, such as blank lines, produce no example.
    if (block.empty()) return;
    auto value = [&](const char* key) {
      const auto it = block.find(key);
      return it == block.end() ? std::string() : LineBreaks(it->second);
    };
    Example e;
    e.expression = value("表达式：");
    e.replaces = block.count("替换为：") > 0;
    e.replacement = value("替换为：");
    e.options = value("选项：");
    e.text = value("文本：");
    e.result = value("结果：");
    e.matches = Quoted(value("匹配："));
    if (block.count("子文本：")) {
      e.hasGroups = true;
      const std::string rows = value("子文本：");
      // Rows of sub-texts are split at the full-width "；", also three bytes, one row per match.
      for (size_t start = 0;;) {
        const size_t end = rows.find("；", start);
        e.groups.push_back(Quoted(rows.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        start = end + 3;
      }
    }
    EXPECT_TRUE(block.count("表达式：") && block.count("文本：")) << e.expression;
    // An example states a result exactly when it replaces, and matches exactly when it does not.
    EXPECT_EQ(e.replaces, block.count("结果：") > 0) << e.expression;
    EXPECT_NE(e.replaces, block.count("匹配：") > 0) << e.expression;
    out.push_back(std::move(e));
    block.clear();
  };
  std::istringstream in(utf8);
  for (std::string line; std::getline(in, line);) {
    // The advanced tutorial ends its lines with CRLF; getline leaves the CR, which would otherwise
    // end up in each value.
    if (line.ends_with('\r')) line.pop_back();
    size_t start = 0;
    while (start < line.size() && line[start] == ' ') ++start;
    const std::string rest = line.substr(start);
    const char* key = nullptr;
    for (const char* k : kKeys)
      if (rest.starts_with(k)) key = k;
    if (!key) {
      finish();
      continue;
    }
    block[key] = rest.substr(std::strlen(key));
  }
  finish();
  return out;
}

std::string Unescaped(std::string s) {
  // "&amp;" is undone last so that "&amp;lt;" becomes "&lt;" and not "<".
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                 {"&amp;", "&"}})
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

std::string ExampleBlocksOfPage(const std::string& page) {
  std::string out;
  const std::string open = "<pre class=\"example\">";
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
    const size_t end = page.find("</pre>", at);
    // The blank line after each block ends its last example in ParseExamples.
    out += Unescaped(page.substr(at + open.size(), end - at - open.size())) + "\n\n";
    at = end;
  }
  return out;
}

// Runs an example as the user would: options ticked, texts typed, the button pressed.
struct Window {
  test::Started s;
  // Without 自动执行, setting the texts starts no run; each example runs only on its button press.
  Window() { s.at<QCheckBox>(ctl::选择框自动执行)->setChecked(false); }

  void SetOptions(const std::string& options) {
    const std::pair<const char*, const char*> boxes[] = {
        {"无大小写", ctl::选择框忽略大小写}, {"多行", ctl::选择框多行模式}, {"单行", ctl::选择框单行模式},
        {"扩展", ctl::选择框扩展模式},       {"替换全部", ctl::选择框替换全部}, {"矫正换行", ctl::选择框矫正换行}};
    for (const auto& [caption, name] : boxes) {
      // Boxes not named in the options go back to these defaults, so no example inherits the
      // previous one's ticks.
      const bool initially = std::string(caption) == "无大小写" || std::string(caption) == "多行" ||
                             std::string(caption) == "替换全部";
      bool ticked = initially;
      if (options.find(std::string("勾选") + caption) != std::string::npos) ticked = true;
      // Checked after 勾选, so an option text naming a box both ways leaves it unticked.
      if (options.find(std::string("不勾") + caption) != std::string::npos) ticked = false;
      s.at<QCheckBox>(name)->setChecked(ticked);
    }
  }

  void Check(const Example& e) {
    SCOPED_TRACE(testing::Message() << "表达式：" << e.expression << "  文本：" << e.text);
    SetOptions(e.options);
    if (e.replaces) {
      s.at<TextBox>(ctl::编辑框替换文本)->setText(PT(e.text));
      s.at<TextBox>(ctl::编辑框匹配表达式)->setText(PT(e.expression));
      s.at<TextBox>(ctl::编辑框替换表达式)->setText(PT(e.replacement));
      QTest::mousePress(s.at<Label>(ctl::标签替换), Qt::LeftButton);
      // Waits for the busy cursor to go, so the result box holds the finished replacement.
      test::WaitForRuns();
      EXPECT_EQ(ToUtf8(s.at<TextBox>(ctl::编辑框替换结果)->text()), e.result);
      return;
    }
    s.at<TextBox>(ctl::编辑框提取文本)->setText(PT(e.text));
    s.at<TextBox>(ctl::编辑框提取表达式)->setText(PT(e.expression));
    QTest::mousePress(s.at<Label>(ctl::标签提取), Qt::LeftButton);
    test::WaitForRuns();
    // An example that finds nothing does so for the reason it gives, not for a mistake in it.
    if (e.matches.empty()) {
      EXPECT_EQ(s.at<TextBox>(ctl::编辑框提取表达式)->problem(), "") << "the example compiles";
    }
    const auto rows = test::Cells(s.at<ListView>(ctl::提取结果)->list());
    Strings matches;
    std::vector<Strings> groups;
    for (const auto& row : rows) {
      // Column 1 holds the match and the columns from 2 on its sub-texts; column 0 is not
      // compared.
      matches.push_back(row[1]);
      groups.emplace_back(row.begin() + 2, row.end());
    }
    EXPECT_EQ(matches, e.matches);
    if (e.hasGroups) {
      EXPECT_EQ(groups, e.groups);
    }
  }
};

TEST(Tutorials, EveryExampleOfTheBeginnerTutorialIsTrue) {
  const std::vector<Example> examples = ParseExamples(ExampleBlocksOfPage(ResourceBytes(kBeginnerTutorialResource)));
  EXPECT_GE(examples.size(), 70u);
  Window window;
  // One window serves every example; SetOptions and the new texts reset what each check depends
  // on.
  for (const Example& e : examples) window.Check(e);
}

TEST(Tutorials, EveryExampleOfTheAdvancedTutorialIsTrue) {
  // Converted to UTF-8 first, since the parser's keywords and the window checks compare UTF-8.
  const std::vector<Example> examples = ParseExamples(ToUtf8(ResourceBytes(kAdvancedTutorialResource)));
  EXPECT_GE(examples.size(), 100u);
  Window window;
  for (const Example& e : examples) window.Check(e);
}

}  // namespace
}  // namespace zk
