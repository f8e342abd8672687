// The file grammar: the writer's exact shapes, the reader's rules, return codes, the
// deferred-write queue under re-entry and the alert.
#include "settings/ConfigStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/settings/TestSupport.h"

namespace zk {
namespace {

using test::FileBytes;
using test::T;
using test::TempDir;

// ---------------------------------------------------------------------------------------
// Writer shapes: start from a text, apply edits, compare content and file byte for byte.

struct ShapeCase {
  const char* name;
  const char* before;  // UTF-8, turned into program text
  std::function<void(ConfigStore&)> edit;
  const char* after;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class WriterShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(WriterShape, ContentAndFileHaveTheWritersShape) {
  const ShapeCase& c = GetParam();
  TempDir dir;
  auto path = dir.Make(T(c.before));
  ConfigStore store;
  ASSERT_TRUE(store.Init(path, FileStorage));
  c.edit(store);
  EXPECT_EQ(store.GetAllText(), T(c.after));
  EXPECT_EQ(FileBytes(path), T(c.after));
}

auto W(const char* s, const char* k, const char* v) {
  return [=](ConfigStore& st) { EXPECT_EQ(st.WriteEntry(T(s), T(k), T(v), false), 0); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterShape,
    ::testing::Values(
        ShapeCase{"FirstWriteToEmptyFile", "", W("主界面", "高度", "689"), "[主界面]\r\n高度=689"},
        ShapeCase{"NewKeyGoesAboveOlderKeys", "",
                  [](ConfigStore& st) {
                    W("s", "a", "1")(st);
                    W("s", "b", "2")(st);
                  },
                  "[s]\r\nb=2\r\na=1"},
        ShapeCase{"NewSectionIsAppendedWithoutTrailingCrLf", "[a]\r\nx=1", W("b", "y", "2"),
                  "[a]\r\nx=1\r\n[b]\r\ny=2"},
        ShapeCase{"LongerValueMovesTheRest", "[a]\r\nx=1\r\ny=22\r\n[b]\r\nz=3", W("a", "y", "很长的值"),
                  "[a]\r\nx=1\r\ny=很长的值\r\n[b]\r\nz=3"},
        ShapeCase{"ShorterValueOnLastLine", "[a]\r\nx=1\r\n[b]\r\nz=333", W("b", "z", "4"),
                  "[a]\r\nx=1\r\n[b]\r\nz=4"},
        ShapeCase{"EmptyValueLeavesKeyAndEquals", "[a]\r\nx=1", W("a", "x", ""), "[a]\r\nx="},
        ShapeCase{"NamePrefixIsNotTheSection", "[主界面.尺寸]\r\n高度=1", W("主界面", "高度", "2"),
                  "[主界面.尺寸]\r\n高度=1\r\n[主界面]\r\n高度=2"},
        ShapeCase{"BracketInsideALineIsNoHeader", "[a]\r\nx=[b]", W("b", "k", "1"), "[a]\r\nx=[b]\r\n[b]\r\nk=1"},
        ShapeCase{"KeyOfALaterSectionIsNotUsed", "[a]\r\nx=1\r\n[b]\r\nk=2", W("a", "k", "9"),
                  "[a]\r\nk=9\r\nx=1\r\n[b]\r\nk=2"},
        ShapeCase{"OnlyTheFirstOfTwoEqualHeaders", "[a]\r\nx=1\r\n[a]\r\ny=2", W("a", "y", "3"),
                  "[a]\r\ny=3\r\nx=1\r\n[a]\r\ny=2"},
        ShapeCase{"TextAfterTheHeaderIsKept", "[a] ;注释\r\nx=1", W("a", "k", "v"), "[a] ;注释\r\nk=v\r\nx=1"},
        ShapeCase{"LfOnlyFileKeepsItsLines", "[a]\nx=1\n[b]\ny=2",
                  [](ConfigStore& st) {
                    W("a", "k", "v")(st);
                    W("b", "y", "3")(st);
                  },
                  "[a]\nx=1\n[b]\ny=2\r\nk=v\r\n[b]\r\ny=3"},
        ShapeCase{"ByteOrderMarkHidesTheFirstHeader", "\xEF\xBB\xBF[a]\r\nx=1", W("a", "x", "2"),
                  "\xEF\xBB\xBF[a]\r\nx=1\r\n[a]\r\nx=2"},
        ShapeCase{"DeleteKey", "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3",
                  [](ConfigStore& st) { EXPECT_EQ(st.DeleteEntry("a", "y", false), 0); }, "[a]\r\nx=1\r\n[b]\r\nz=3"},
        ShapeCase{"DeleteKeyOnLastLine", "[a]\r\nx=1\r\ny=2",
                  [](ConfigStore& st) { EXPECT_EQ(st.DeleteEntry("a", "y", false), 0); }, "[a]\r\nx=1"},
        ShapeCase{"DeleteFirstSection", "[a]\r\nx=1\r\n[b]\r\nz=3",
                  [](ConfigStore& st) { EXPECT_EQ(st.DeleteEntry("a", "", false), 0); }, "[b]\r\nz=3"},
        ShapeCase{"DeleteMiddleSection", "[a]\r\nx=1\r\n[b]\r\nz=3\r\n[c]",
                  [](ConfigStore& st) { EXPECT_EQ(st.DeleteEntry("b", "", false), 0); }, "[a]\r\nx=1\r\n[c]"},
        ShapeCase{"DeleteLastSectionLeavesTheCrLfBeforeIt", "[a]\r\nx=1\r\n[b]\r\nz=3",
                  [](ConfigStore& st) { EXPECT_EQ(st.DeleteEntry("b", "", false), 0); }, "[a]\r\nx=1\r\n"},
        ShapeCase{"DeleteKeepsAnEmptySectionOnTheLastLine", "[a]\r\nx=1\r\n[b]",
                  [](ConfigStore& st) { EXPECT_EQ(st.DeleteEntry("a", "", false), 0); }, "[b]"},
        ShapeCase{"RenameSection", "[a]\r\nx=1\r\n[b]",
                  [](ConfigStore& st) { EXPECT_EQ(st.RenameSection("a", T("主界面"), false), 0); },
                  "[主界面]\r\nx=1\r\n[b]"},
        ShapeCase{"RenameKey", "[a]\r\nx=1\r\ny=2",
                  [](ConfigStore& st) { EXPECT_EQ(st.RenameKey("a", "y", T("高度"), false), 0); },
                  "[a]\r\nx=1\r\n高度=2"},
        ShapeCase{"SetAllTextReplaces", "[a]\r\nx=1", [](ConfigStore& st) { st.SetAllText("[z]", false); }, "[z]"},
        ShapeCase{"SetAllTextAppends", "[a]\r\nx=1", [](ConfigStore& st) { st.SetAllText("\r\n[z]", true); },
                  "[a]\r\nx=1\r\n[z]"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Reader rules over one fixture.

struct ReadCase {
  const char* section;
  const char* key;
  bool emptyGivesDefault;
  std::string expected;  // program text
};

TEST(ReaderRules, Fixture) {
  ConfigStore store;
  ASSERT_TRUE(store.Open(test::Fixture("reader.ini"), true));
  const std::string d = "<default>";
  const ReadCase cases[] = {
      {"a", "x", false, "1"},
      {"a", "orphan", false, d},           // keys in front of the first header belong to no section
      {"a", "empty", false, ""},           // an empty value is a value
      {"a", "empty", true, d},
      {"a", "y", false, "has=equals"},     // the value runs to the end of the line
      {"a", "z", false, d},                // only in the later section [a.b]
      {"a.b", "z", false, "2"},
      {"c", "w", false, "[d]"},            // "note [c]" is no header; the real [c] comes later
      {"d", "x", false, d},                // a bracket inside a value is no header
      {"a", "noequals", false, d},         // a line without "=" is nothing
      {"A", "x", false, "upper"},          // names are compared byte for byte
      {"a", "X", false, d},
      {"e", "v", false, "5"},              // anything may follow "]" on a header line
      {"f", "zero", false, "ab"},          // the value ends at a zero byte
      {"missing", "x", false, d},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(store.ReadEntry(c.section, c.key, d, c.emptyGivesDefault), c.expected)
        << "[" << c.section << "] " << c.key;
  }
}

TEST(ReaderRules, DamagedLineBreaks) {
  for (const char* fixture : {"lf.ini", "bom.ini"}) {
    ConfigStore store;
    ASSERT_TRUE(store.Open(test::Fixture(fixture), true));
    EXPECT_EQ(store.ReadEntry("a", "x", "d", false), "d") << fixture;
    EXPECT_EQ(store.ReadEntry("b", "y", "d", false), "d") << fixture;
  }
}

TEST(ReaderRules, FindHeaderBetween) {
  ConfigStore store;
  store.Open("", true);
  // "[" at 8 follows "=", "[c] t" (12) has text after "]", "[d]" is at 19, "[e]" at 29 ends the text.
  store.SetAllText("[a]\r\nx=[b\r\n[c] t\r\n[d]\r\ny=1\r\n[e]", false);
  EXPECT_EQ(store.FindHeaderBetween(4, 30), 19);
  EXPECT_EQ(store.FindHeaderBetween(4, 17), -1);  // its CR LF must come before `to`
  EXPECT_EQ(store.FindHeaderBetween(20, 40), 29);  // a header on the last line counts
  EXPECT_EQ(store.FindHeaderBetween(20, 30), -1);  // ... when its "]" lies before `to`
  EXPECT_EQ(store.FindHeaderBetween(0, 4), -1);
}

// ---------------------------------------------------------------------------------------
// Return codes, immediate and deferred alike when nothing else runs.

struct CodeCase {
  const char* name;
  std::function<int(ConfigStore&, bool)> op;
  int expected;
};

// A batch keeps the file as it was until its end, then writes it once with every change.
TEST(Batch, WritesTheFileOnceAtItsEnd) {
  TempDir dir;
  auto path = dir.Make(T("[a]\r\nk=1\r\n"));
  ConfigStore store;
  ASSERT_TRUE(store.Init(path, FileStorage));
  store.BeginBatch();
  store.BeginBatch();  // nested: the outer end writes
  EXPECT_EQ(store.WriteEntry(T("a"), T("k"), T("2"), true), ConfigStore::kDone);
  EXPECT_EQ(store.WriteEntry(T("b"), T("x"), T("3"), true), ConfigStore::kDone);
  EXPECT_TRUE(store.EndBatch());
  EXPECT_EQ(FileBytes(path), T("[a]\r\nk=1\r\n")) << "unchanged inside the batch";
  EXPECT_EQ(store.ReadEntry(T("b"), T("x"), "", false), T("3")) << "the store itself has the change";
  EXPECT_TRUE(store.EndBatch());
  EXPECT_EQ(FileBytes(path), store.GetAllText());
  EXPECT_EQ(store.ReadEntry(T("a"), T("k"), "", false), T("2"));
  // A store closed inside a batch still writes what it holds.
  store.BeginBatch();
  store.WriteEntry(T("a"), T("k"), T("4"), true);
  store.Close();
  EXPECT_NE(FileBytes(path).find(T("k=4")), std::string::npos);
}

TEST(ReturnCodes, EveryOperation) {
  const CodeCase cases[] = {
      {"write", [](ConfigStore& s, bool i) { return s.WriteEntry("a", "n", "v", i); }, 0},
      {"delete missing section", [](ConfigStore& s, bool i) { return s.DeleteEntry("z", "", i); }, 1},
      {"delete key of next section", [](ConfigStore& s, bool i) { return s.DeleteEntry("a", "k", i); }, 2},
      {"delete missing key", [](ConfigStore& s, bool i) { return s.DeleteEntry("a", "q", i); }, 2},
      {"delete key", [](ConfigStore& s, bool i) { return s.DeleteEntry("a", "x", i); }, 0},
      {"delete section", [](ConfigStore& s, bool i) { return s.DeleteEntry("a", "", i); }, 0},
      {"rename missing section", [](ConfigStore& s, bool i) { return s.RenameSection("z", "y", i); }, 1},
      {"rename section", [](ConfigStore& s, bool i) { return s.RenameSection("a", "y", i); }, 0},
      {"rename key in missing section", [](ConfigStore& s, bool i) { return s.RenameKey("z", "x", "y", i); }, 1},
      {"rename key of next section", [](ConfigStore& s, bool i) { return s.RenameKey("a", "k", "y", i); }, 2},
      {"rename key", [](ConfigStore& s, bool i) { return s.RenameKey("a", "x", "y", i); }, 0},
      {"run empty queue", [](ConfigStore& s, bool) { return s.RunPending(); }, -1},
  };
  for (const CodeCase& c : cases) {
    for (bool immediate : {true, false}) {
      ConfigStore store;
      store.Open("", true);
      store.SetAllText("[a]\r\nx=1\r\n[b]\r\nk=2", false);
      EXPECT_EQ(c.op(store, immediate), c.expected) << c.name << (immediate ? " (immediate)" : " (deferred)");
    }
  }
}

// ---------------------------------------------------------------------------------------
// Event processing and the deferred-write queue.

TEST(Queue, WritesStartedDuringAWriteRunAfterItInRequestOrder) {
  TempDir dir;
  auto path = dir.Make("");
  ConfigStore store;
  ASSERT_TRUE(store.Init(path, FileStorage));
  std::vector<int> nested;
  bool once = false;
  store.SetEventPump([&] {
    if (once) return;
    once = true;
    nested.push_back(store.WriteEntry("s", "k", "inner1", false));
    nested.push_back(store.WriteEntry("s", "k", "inner2", false));
    nested.push_back(store.DeleteEntry("s", "gone", false));
    nested.push_back(store.WriteEntry("s", "later", "L", false));
    nested.push_back(store.RunPending());  // must not run anything inside the running edit
  });
  EXPECT_EQ(store.WriteEntry("s", "k", "outer", false), 0);
  EXPECT_EQ(nested, (std::vector<int>{3, 3, 3, 3, 3}));
  // outer first, then inner1 and inner2 over it, then the new key above k
  EXPECT_EQ(store.GetAllText(), "[s]\r\nlater=L\r\nk=inner2");
  EXPECT_EQ(FileBytes(path), store.GetAllText());
  EXPECT_EQ(store.RunPending(), -1);
}

TEST(Queue, ImmediateWritesAndTypedSettersInsideAWrite) {
  ConfigStore store;
  store.Open("", true);
  store.SetGroup("g");
  bool once = false;
  bool typed = true;
  store.SetEventPump([&] {
    if (once) return;
    once = true;
    typed = store.SetText("t", "x");  // deferred: reported as not written yet
  });
  EXPECT_EQ(store.WriteEntry("g", "k", "v", false), 0);
  EXPECT_FALSE(typed);
  EXPECT_EQ(store.GetText("t", "d"), "x");
}

TEST(Queue, ReadDuringAWriteSeesTheStateBetweenRounds) {
  ConfigStore store;
  store.Open("", true);
  std::vector<std::string> seen;
  bool inside = false;  // the read processes events too; a real event is handled once
  store.SetEventPump([&] {
    if (inside) return;
    inside = true;
    seen.push_back(store.ReadEntry("s", "k", "<none>", false));
    inside = false;
  });
  EXPECT_EQ(store.WriteEntry("s", "k", "v", false), 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "<none>");
  EXPECT_NE(std::find(seen.begin(), seen.end(), ""), seen.end());  // the just-inserted empty key
  store.SetEventPump({});
  EXPECT_EQ(store.ReadEntry("s", "k", "<none>", false), "v");
}

TEST(Queue, ReadRestartsWhenAHandlerChangesTheText) {
  ConfigStore store;
  store.Open("", true);
  // The first "[b]" is no header, so the search goes on behind it; the handler then removes
  // everything in front of the real header.
  store.SetAllText("[a]\r\nv=[b]\r\n[b]\r\ny=2", false);
  int calls = 0;
  store.SetEventPump([&] {
    if (++calls == 2) store.DeleteEntry("a", "", true);
  });
  EXPECT_EQ(store.ReadEntry("b", "y", "d", false), "2");
}

TEST(Queue, SectionThatKeepsVanishingFailsWithTheAlert) {
  ConfigStore store;
  store.Open("", true);
  struct Alert {
    std::string message;
    int flags;
    std::string title;
  };
  std::vector<Alert> alerts;
  store.SetAlertHandler([&](const std::string& m, int f, const std::string& t) { alerts.push_back({m, f, t}); });
  store.SetEventPump([&] { store.DeleteEntry("s", "", true); });
  EXPECT_EQ(store.WriteEntry("s", "k", "v", false), -1);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].message, T("配置模块出现意外，可能导致无法正常保存！详情请咨询Zelk。"));
  EXPECT_EQ(alerts[0].flags, 48 | 4096);
  EXPECT_EQ(alerts[0].title, T("Zelk："));
  EXPECT_EQ(alerts[1].message, store.GetAllText());  // the plain box shows the content
  EXPECT_EQ(alerts[1].flags, 0);
  EXPECT_EQ(alerts[1].title, "");
  EXPECT_EQ(store.GetAllText(), "[s]");  // the last appended header stays
}

TEST(Alert, IconAndTitle) {
  struct {
    int flags;
    const char* title;
    int expectedFlags;
    const char* expectedTitle;
  } cases[] = {
      {0, "", 64 | 4096, "Zelk："}, {1, "标题", 1 | 64 | 4096, "标题"}, {16, "", 16 | 4096, "Zelk："},
      {32, "", 32 | 4096, "Zelk："}, {48, "", 48 | 4096, "Zelk："}, {64 | 4096, "", 64 | 4096, "Zelk："},
  };
  for (const auto& c : cases) {
    ConfigStore store;
    int flags = -1;
    std::string title;
    store.SetAlertHandler([&](const std::string&, int f, const std::string& t) {
      flags = f;
      title = t;
    });
    store.ShowAlert("m", c.flags, T(c.title));
    EXPECT_EQ(flags, c.expectedFlags) << c.flags;
    EXPECT_EQ(title, T(c.expectedTitle)) << c.flags;
  }
}

}  // namespace
}  // namespace zk
