// Listing sections and keys, and TextBetween.
#include <gtest/gtest.h>

#include <vector>

#include "settings/ConfigStore.h"
#include "tests/settings/TestSupport.h"

namespace zk {
namespace {

using test::T;
using Names = std::vector<std::string>;

// Each UTF-8 literal goes through T, so the expected names are in the same program text encoding
// that the store returns.
Names TL(std::initializer_list<const char*> utf8) {
  Names out;
  for (const char* s : utf8) out.push_back(T(s));
  return out;
}

class Listing : public ::testing::Test {
 protected:
  // Every test reopens the fixture, so edits made by one test (such as the deletion in the
  // event-pump test) never reach another.
  void SetUp() override { ASSERT_TRUE(store_.Open(test::Fixture("listing.ini"), true)); }
  ConfigStore store_;
  // The vector starts as {"stale"}, so every listing call is checked to replace its contents
  // rather than append to them; the cases that expect an empty list prove that it is cleared.
  Names out_{"stale"};
};

TEST_F(Listing, Sections) {
  struct {
    const char* include;
    const char* exclude;
    Names expected;
  } cases[] = {{"", "", TL({"主界面", "主界面.尺寸"})}, {".尺寸", "", TL({"主界面.尺寸"})}, {"", ".尺寸", TL({"主界面"})},
               {"x", "", {}}};
  // The returned count must equal the number of names written, and "x" matches no section, so that
  // case gives 0 and an empty vector.
  for (const auto& c : cases) {
    EXPECT_EQ(store_.ListSections(out_, T(c.include), T(c.exclude)), static_cast<int>(c.expected.size()));
    EXPECT_EQ(out_, c.expected) << c.include << "/" << c.exclude;
  }
}

TEST_F(Listing, Keys) {
  struct {
    const char *include, *exclude, *scope, *sectionInclude, *sectionExclude;
    Names expected;
  } cases[] = {
      {"", "", "", "", "", TL({"选择框多行模式", "编辑框过滤", "开关", "公式", "高度", "开关", "空"})},
      {"开", "", "", "", "", TL({"开关", "开关"})},
      {"", "框", "", "", "", TL({"开关", "公式", "高度", "开关", "空"})},
      // a scope lists only the keys inside the first section that passes the section filters
      {"", "", "1", ".尺寸", "", TL({"高度", "开关", "空"})},
      {"", "", "1", "", ".尺寸", TL({"选择框多行模式", "编辑框过滤", "开关", "公式"})},
      {"", "", "1", "none", "", {}},
  };
  // Keys come out in file order across sections and duplicates are kept: 开关 appears twice because
  // each of the two sections has it.
  for (const auto& c : cases) {
    int n = store_.ListKeys(out_, T(c.include), T(c.exclude), T(c.scope), T(c.sectionInclude), T(c.sectionExclude));
    EXPECT_EQ(n, static_cast<int>(c.expected.size()));
    EXPECT_EQ(out_, c.expected) << c.include << "/" << c.exclude << "/" << c.sectionInclude;
  }
}

TEST_F(Listing, SectionsWithKey) {
  EXPECT_EQ(store_.ListSectionsWithKey(T("开关"), out_), 2);
  EXPECT_EQ(out_, TL({"主界面", "主界面.尺寸"}));
  EXPECT_EQ(store_.ListSectionsWithKey(T("高度"), out_), 1);
  EXPECT_EQ(out_, TL({"主界面.尺寸"}));
  EXPECT_EQ(store_.ListSectionsWithKey(T("无"), out_), 0);
  EXPECT_TRUE(out_.empty());

  // A store with an empty path is filled by SetAllText, which gives a case where key k appears
  // twice in [a] and once in [b].
  ConfigStore twice;
  twice.Open("", true);
  twice.SetAllText("[a]\r\nk=1\r\nk=2\r\n[b]\r\nx=1\r\nk=3", false);
  EXPECT_EQ(twice.ListSectionsWithKey("k", out_), 2);  // each section once
  EXPECT_EQ(out_, (Names{"a", "b"}));
}

TEST_F(Listing, KeysWithValue) {
  struct {
    const char* value;
    const char* section;
    Names expected;
  } cases[] = {
      {"真", "", TL({"开关", "开关"})},  // values beginning with it; not "a=真" inside a value
      {"真", "主界面.尺寸", TL({"开关"})},
      {"", "", TL({"空"})},  // only empty values, also on the last line
      {"*.*", "主界面", TL({"编辑框过滤"})},
      {"689", "主界面", {}},
  };
  // The "*.*" case matches 编辑框过滤 only inside 主界面, and 689 exists only in the other section, so
  // scoping by section gives an empty result.
  for (const auto& c : cases) {
    EXPECT_EQ(store_.ListKeysWithValue(T(c.value), out_, T(c.section)), static_cast<int>(c.expected.size()));
    EXPECT_EQ(out_, c.expected) << c.value << " in " << c.section;
  }
}

TEST_F(Listing, EventsAreProcessedAndWritesDoNotDisturbTheListing) {
  int calls = 0;
  // The pump is called while a listing is in progress, and only its first call deletes the 主界面
  // section, because an empty key removes the whole section.
  store_.SetEventPump([&] {
    if (++calls == 1) store_.DeleteEntry(T("主界面"), "", true);
  });
  // The listing still counts both sections, so it works from the state it started with; more than
  // five pump calls show the pump is called repeatedly inside one listing.
  EXPECT_EQ(store_.ListSections(out_, "", ""), 2);
  EXPECT_GT(calls, 5);
  EXPECT_EQ(store_.ListSections(out_, "", ""), 1);
}

TEST(TextBetween, Delimiters) {
  const std::string odd = T("乚");  // its second byte is "]"
  struct {
    std::string text, left, right, expected;
  } cases[] = {
      {"[abc]", "[", "]", "abc"},
      {"[abc]", "[", "", "abc]"},
      {"[abc]", "", "b", "[a"},
      {"xxABCyy", "a", "C", "B"},      // letter case ignored
      {"key=val", "", "=", "key"},
      {"say \"hi\" now", "''", "''", "hi"},  // two apostrophes stand for a double quote
      {"key=val", "\"key=", "", "val"},     // not found: tried again without double quotes
      {"abc", "x", "c", ""},
      {"abc", "a", "x", ""},
      {"[" + odd + "x]", "[", "]", odd + "x"},  // a trail byte is no delimiter
  };
  // An empty left delimiter means "from the start" and an empty right one means "to the end"; when
  // either delimiter is missing the result is "".
  for (const auto& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.left, c.right), c.expected) << c.text << " " << c.left << " " << c.right;
  }
}

}  // namespace
}  // namespace zk
