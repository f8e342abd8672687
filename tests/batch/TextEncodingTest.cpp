// Reading files into program text (and straight into the engine's form), writing it back.
#include "batch/TextEncoding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "core/RegexEngine.h"
#include "tests/TimingGoals.h"
#include "tests/batch/BatchTestSupport.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

using test::T;
using test::TempDir;
using test::Utf16;

// Both readers must agree on every file: the runs use one, the window's callers the other.
void ExpectBothReaders(const fs::path& file, int requested, TextEncoding used, const std::string& text,
                       const std::string& label) {
  // ReadText returns program text as a string; ReadSubject returns an engine subject, compared
  // here through its ProgramText() conversion.
  const ReadResult r = ReadText(file, requested);
  EXPECT_TRUE(r.readable) << label;
  EXPECT_EQ(r.used, used) << label;
  EXPECT_EQ(r.text, text) << label;
  const ReadSubjectResult s = ReadSubject(file, requested);
  EXPECT_TRUE(s.readable) << label;
  EXPECT_EQ(s.used, used) << label;
  EXPECT_EQ(s.subject->ProgramText(), text) << label;
}

// Empty and mark-only files report Gbk whatever was requested and keep their bytes. A file that
// fails to decode in the requested or detected encoding also falls back to Gbk with every byte
// kept. Requesting Gbk never strips a UTF-8 mark, UTF-16 without a mark is decoded only when
// requested, and -1 reads like Auto.
TEST(ReadText, DetectsAndDecodesEveryEncoding) {
  const std::string utf8 = "a\xE4\xB8\xAD\xE6\x96\x87 1";  // "a中文 1"
  const std::string gbText = T("a中文 1");
  const std::string le = Utf16(u"a中文 1", false), be = Utf16(u"a中文 1", true);
  // The Big5 sample comes from iconv converting program text, so a failed conversion here would
  // give an empty file.
  const std::string big5 = ConvertCharset(T("臺灣的夏天很熱，我們在2024年七月去了海邊。"), "GB18030", "BIG5");
  const std::string html = "<html><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=%s\"></HEAD>";
  // snprintf fills the %s of the template into a 200-byte buffer; the template plus the charset
  // names used stays well under that.
  auto page = [&](const char* charset, const std::string& body) {
    char head[200];
    std::snprintf(head, sizeof head, html.c_str(), charset);
    return std::string(head) + body;
  };
  // requested is an encoding value or -1 for no selection; used is what the reader reports having
  // decoded with.
  struct Case {
    const char* label;
    std::string bytes;
    int requested;
    TextEncoding used;
    std::string text;
  } cases[] = {
      {"empty, auto", "", Auto, Gbk, ""},
      {"empty, utf-8", "", Utf8, Gbk, ""},
      {"empty, utf-16le", "", Utf16Le, Gbk, ""},
      {"empty, utf-16be", "", Utf16Be, Gbk, ""},
      {"empty, gbk", "", Gbk, Gbk, ""},
      {"utf-8 mark only", "\xEF\xBB\xBF", Auto, Gbk, "\xEF\xBB\xBF"},
      {"utf-16le mark only", "\xFF\xFE", Auto, Gbk, "\xFF\xFE"},
      {"utf-16be mark only", "\xFE\xFF", Auto, Gbk, "\xFE\xFF"},
      {"utf-8 with mark, auto", "\xEF\xBB\xBF" + utf8, Auto, Utf8, gbText},
      {"utf-8 with mark, utf-8", "\xEF\xBB\xBF" + utf8, Utf8, Utf8, gbText},
      {"utf-8 without mark, utf-8", utf8, Utf8, Utf8, gbText},
      {"utf-8 without mark, auto (the walk)", utf8, Auto, Utf8, gbText},
      {"utf-8 with mark, gbk", "\xEF\xBB\xBF" + utf8, Gbk, Gbk, "\xEF\xBB\xBF" + utf8},
      {"7-bit, auto", "plain 42\r\n", Auto, Gbk, "plain 42\r\n"},
      {"gbk, auto", gbText, Auto, Gbk, gbText},
      {"utf-16le with mark, auto", "\xFF\xFE" + le, Auto, Utf16Le, gbText},
      {"utf-16be with mark, auto", "\xFE\xFF" + be, Auto, Utf16Be, gbText},
      {"utf-16le without mark, utf-16le: nothing lost", le, Utf16Le, Utf16Le, gbText},
      {"utf-16be without mark, utf-16be: nothing lost", be, Utf16Be, Utf16Be, gbText},
      {"utf-16be mark requested as utf-16le: a character", std::string("\xFE\xFF" "a\0", 4), Utf16Le, Utf16Le, T("\uFFFEa")},
      // Zero bytes are kept: the whole file, not the text up to the first zero.
      {"utf-16le without mark, auto", le, Auto, Gbk, le},
      {"zero byte inside utf-8", "\xEF\xBB\xBF" "a\0b\xE4\xB8\xAD", Auto, Utf8, T("a\0b中")},
      {"zero byte inside gbk", std::string("x\0y", 3) + gbText, Auto, Gbk, std::string("x\0y", 3) + gbText},
      {"beyond the BMP without mark is utf-8", "\xF0\xA0\xAE\xB7\xE9\x87\x8E\xE5\xAE\xB6 \xE4\xBD\xA0\xE5\xA5\xBD",
       Auto, Utf8, T("𠮷野家 你好")},
      {"four-byte utf-8 read as utf-8", "\xF0\x9F\x98\x80 x", Utf8, Utf8, T("\xF0\x9F\x98\x80 x")},
      {"overlong is not utf-8", "\xC0\x80 x", Auto, Gbk, "\xC0\x80 x"},
      {"encoded surrogate is not utf-8", "\xED\xA0\x80 x", Auto, Gbk, "\xED\xA0\x80 x"},
      {"big5 without meta, long enough for the detector", big5, Auto, Big5, T("臺灣的夏天很熱，我們在2024年七月去了海邊。")},
      {"big5 requested", big5, Big5, Big5, T("臺灣的夏天很熱，我們在2024年七月去了海邊。")},
      {"big5-hkscs requested", "\x87\x40", Big5Hkscs, Big5Hkscs, T("\xE4\x8F\xB0")},
      // A2CC is a second code of 十, which would come back as A451.
      {"big5 that would not come back the same: the whole file", "\xA2\xCC", Big5, Gbk, "\xA2\xCC"},
      {"invalid utf-8 requested as utf-8: the whole file", "\xEF\xBB\xBF" "a\xFF", Utf8, Gbk,
       "\xEF\xBB\xBF" "a\xFF"},
      {"odd utf-16 length: the whole file", "\xFF\xFE" "a\0b", Auto, Gbk, "\xFF\xFE" "a\0b"},
      {"lone surrogate: the whole file", "\xFF\xFE\x00\xD8" "a\0", Auto, Gbk, "\xFF\xFE\x00\xD8" "a\0"},
      // U+E78D, which this iconv cannot put into GB18030; the program's own table can.
      {"a character only our gb18030 table has", "a\xEE\x9E\x8D", Utf8, Utf8, "a\x84\x31\x82\x36"},
      {"no selection", gbText, -1, Gbk, gbText},
      {"meta big5-hkscs", page("big5-hkscs", "\x87\x40"), Auto, Big5Hkscs,
       page("big5-hkscs", "") + T("\xE4\x8F\xB0")},
      {"meta big5", page("BIG5", "\xA4\xA4\xA4\xE5"), Auto, Big5, page("BIG5", "") + T("中文")},
      {"meta utf-8 attribute in double quotes",
       "<head><meta charset=\"UTF-8\"></head>\xE4\xB8\xAD\xF0\x9F\x98\x80", Auto, Utf8,
       T("<head><meta charset=\"UTF-8\"></head>中\xF0\x9F\x98\x80")},
      {"meta outside a non-empty head is ignored", "<head><title>t</title></head><meta charset=big5>\xA4\xA4",
       Auto, Gbk, "<head><title>t</title></head><meta charset=big5>\xA4\xA4"},
      {"head with attributes: the whole file is searched", "<head lang=zh></head><meta charset=big5>\xA4\xA4",
       Auto, Big5, T("<head lang=zh></head><meta charset=big5>中")},
      {"an empty meta tag ends the search", "<meta><meta charset=big5>\xA4\xA4", Auto, Gbk,
       "<meta><meta charset=big5>\xA4\xA4"},
      {"meta search stops at end-of-file byte", "a\x1A<meta charset=big5>\xA4\xA4", Auto, Gbk,
       "a\x1A<meta charset=big5>\xA4\xA4"},
  };
  // One file name is rewritten for each case, and Put truncates it, so every case reads only its
  // own bytes.
  TempDir dir;
  for (const Case& c : cases) ExpectBothReaders(dir.Put("file", c.bytes), c.requested, c.used, c.text, c.label);
}

// The runs decode straight into the engine's form and must give what iconv gives: random
// mixes of valid and broken sequences in every encoding, read in every mode.
TEST(ReadText, EngineFormEqualsTheIconvReadingOnRandomFiles) {
  // Valid and broken sequences, marks, a zero byte, meta tags and the 0x1A byte all land in random
  // positions, so detection, mark handling, meta search and fallback all get exercised.
  const std::vector<std::string> pieces = {
      "a",  "\r\n", std::string(1, '\0'), "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xEE\x9E\x8D", "\xC0\x80",
      "\xED\xA0\x80", "\xFF", "\xA4\xA4", "\x87\x40", "\x00\xD8", "\x00\xDC", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF",
      "\x81\x30\x81\x30", "\x84\x31\xA4\x39", "\x80", "<meta charset=big5>", "<meta charset=utf-8>", "\x1A"};
  // The fixed seed makes the same 400 files on every run, so the round number in a failure
  // reproduces it.
  std::mt19937 random(7);
  TempDir dir;
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    // Zero to eleven pieces, so empty files occur as well.
    const int count = static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) bytes += pieces[random() % pieces.size()];
    const fs::path file = dir.Put("r", bytes);
    // Every requested value from -1 (no selection) up to Big5Hkscs is read.
    for (int requested = -1; requested <= Big5Hkscs; ++requested) {
      const ReadResult r = ReadText(file, requested);
      const ReadSubjectResult s = ReadSubject(file, requested);
      // ASSERT ends the test at the first disagreement instead of repeating it for every later
      // round.
      ASSERT_EQ(s.used, r.used) << round << " " << requested;
      ASSERT_EQ(s.subject->ProgramText(), r.text) << round << " " << requested;
    }
  }
}

TEST(ReadText, UnreadableLeavesTheUsedEncodingAlone) {
  TempDir dir;
  // A missing file and a folder are both unreadable.
  for (const fs::path& p : {dir / "missing.txt", dir.path()}) {
    // Preset to a value ReadTextFile would not produce from this input, so an unchanged value
    // proves it was left untouched rather than reset.
    int used = Big5;
    EXPECT_EQ(ReadTextFile(p, Auto, used), "");
    EXPECT_EQ(used, Big5);
    EXPECT_FALSE(ReadText(p, Auto).readable);
    EXPECT_FALSE(ReadSubject(p, Auto).readable);
    // Even on failure a subject comes back, with size zero.
    EXPECT_EQ(ReadSubject(p, Auto).subject->size(), 0u);
  }
  int used = Auto;
  // On success used is overwritten: the mark makes it Utf8, and the mark is stripped from the
  // text.
  EXPECT_EQ(ReadTextFile(dir.Put("a.txt", "\xEF\xBB\xBF" "x"), Auto, used), "x");
  EXPECT_EQ(used, Utf8);
}

// Opened for reading only: a read-only file, and a running program's file, which even the
// super-user cannot open for writing, are read whole.
TEST(ReadText, ReadOnlyFilesAreRead) {
  TempDir dir;
  const fs::path locked = dir.Put("locked.txt", "\xEF\xBB\xBF" "kept");
  // With write permission removed, the file still reads, and "kept" comes back without its mark.
  chmod(locked.c_str(), 0444);
  EXPECT_EQ(ReadText(locked, Auto).text, "kept");
  EXPECT_EQ(ReadSubject(locked, Auto).subject->ProgramText(), "kept");

  // This test's own executable; Gbk keeps every byte, so the text's length must equal the file
  // size.
  const fs::path running = fs::read_symlink("/proc/self/exe");
  const ReadResult r = ReadText(running, Gbk);
  EXPECT_TRUE(r.readable);
  EXPECT_EQ(r.text.size(), fs::file_size(running));
}

// Utf8 and UTF-16 get a mark by default. Gbk, Auto and an out-of-range value write the program
// text's bytes unchanged. Text the target cannot hold writes no file at all, and empty text writes
// an empty file with no mark.
TEST(WriteText, StoresProgramTextInTheEncodingOrNothing) {
  const std::string text = T("a中文 1");
  struct Case {
    const char* label;
    std::string text;
    int encoding;
    std::string bytes;
    bool inEncoding;
  } cases[] = {
      {"utf-8 gets its mark", text, Utf8, "\xEF\xBB\xBF" "a\xE4\xB8\xAD\xE6\x96\x87 1", true},
      {"utf-16le gets its mark", text, Utf16Le, "\xFF\xFE" + Utf16(u"a中文 1", false), true},
      {"utf-16be gets its mark", text, Utf16Be, "\xFE\xFF" + Utf16(u"a中文 1", true), true},
      {"gbk: own bytes", text, Gbk, text, true},
      {"auto: own bytes", text, Auto, text, true},
      {"out of range: own bytes", text, 9, text, true},
      {"big5 without mark", T("們"), Big5, "\xAD\xCC", true},
      {"big5-hkscs", T("\xE4\x8F\xB0"), Big5Hkscs, "\x87\x40", true},
      {"simplified character in big5: not written", T("他们"), Big5, "", false},
      {"a byte that is no character in utf-8: not written", "a\x80" "b", Utf8, "", false},
      {"a byte that is no character in utf-16: not written", "a\xFF", Utf16Le, "", false},
      {"zero bytes are written", std::string("a\0b", 3), Utf16Le, "\xFF\xFE" + std::string("a\0\0\0b\0", 6), true},
      {"supplementary character in utf-16", T("\xF0\x9F\x98\x80"), Utf16Le, std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), true},
      {"empty utf-8: no mark", "", Utf8, "", true},
      {"empty utf-16le: no mark", "", Utf16Le, "", true},
      {"empty big5", "", Big5, "", true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const fs::path file = dir / "out.txt";
    // Removed before each case so that exists() reflects this case alone, and a failed write is
    // seen to create nothing.
    fs::remove(file);
    const WriteResult w = WriteText(file, c.text, c.encoding);
    EXPECT_EQ(w.written, c.inEncoding) << c.label;
    EXPECT_EQ(fs::exists(file), c.inEncoding) << c.label;
    EXPECT_EQ(w.inEncoding, c.inEncoding) << c.label;
    // A missing file reads as an empty string, matching the empty bytes expected when nothing is
    // written.
    EXPECT_EQ(test::Bytes(file), c.bytes) << c.label;
  }
  // Without a mark when the caller says so.
  EXPECT_TRUE(WriteText(dir / "bare.txt", text, Utf8, false).written);
  EXPECT_EQ(test::Bytes(dir / "bare.txt"), "a\xE4\xB8\xAD\xE6\x96\x87 1");
  EXPECT_TRUE(WriteText(dir / "bare.txt", text, Utf16Be, false).written);
  EXPECT_EQ(test::Bytes(dir / "bare.txt"), Utf16(u"a中文 1", true));
  // A missing parent folder and a path that is a folder both make WriteTextFile return false.
  EXPECT_FALSE(WriteTextFile(dir / "no-such-folder" / "x.txt", text, Utf8));
  EXPECT_FALSE(WriteTextFile(dir.path(), text, Gbk));
}

// A mark-only file reads back as Gbk text holding the mark's bytes; writing that text as Gbk gives
// the same bytes, so the round trip restores the file.
TEST(WriteText, MarkOnlyFileComesBackByteForByte) {
  TempDir dir;
  for (std::string mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    int used = Auto;
    const std::string text = ReadTextFile(dir.Put("in", mark), Auto, used);
    ASSERT_EQ(used, Gbk);
    ASSERT_TRUE(WriteTextFile(dir / "out", text, used));
    EXPECT_EQ(test::Bytes(dir / "out"), mark);
  }
}

// Every failure gives an empty string: invalid input, input cut short, a character the target
// lacks, or an unknown charset. Empty input also gives one. UTF-16 output carries no mark.
TEST(ConvertCharset, WholeConversionOrNothing) {
  struct Case {
    std::string bytes;
    const char* from;
    const char* to;
    std::string out;
  } cases[] = {
      {"ab\xE4\xB8\xAD", "UTF-8", "GB18030", "ab" + T("中")},
      {"ab\x80" "cd", "UTF-8", "GB18030", ""},         // not the prefix "ab"
      {"ab\xE4\xB8", "UTF-8", "GB18030", ""},          // cut short
      {T("他们"), "GB18030", "BIG5", ""},              // no Big5 character for the simplified one
      {"A", "GB18030", "UTF-16LE", std::string("A\0", 2)},  // no mark in front
      {"A", "GB18030", "UTF-16BE", std::string("\0A", 2)},
      {"A", "GB18030", "UTF-8", "A"},
      {"A", "GB18030", "NO-SUCH-CHARSET", ""},
      {"", "UTF-8", "GB18030", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertCharset(c.bytes, c.from, c.to), c.out) << c.bytes;
  // Output several times the input's size still comes out whole.
  const std::string big(100000, 'x');
  // 100000 one-byte characters become two bytes each, 200000 in all, so the output buffer must
  // grow past the input's size.
  EXPECT_EQ(ConvertCharset(big, "GB18030", "UTF-16LE").size(), 200000u);
}

// True only when the bytes are well formed and hold at least one non-ASCII byte, so empty and
// plain ASCII give false. Overlong forms, surrogates, values past U+10FFFF, five-byte forms, stray
// continuation bytes and sequences cut short are rejected.
TEST(LooksLikeUtf8, WellFormedAndNotPlain) {
  struct Case {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"", false},
      {"plain", false},
      {"\xE4\xB8\xAD", true},
      {"a\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xC0\x80", false},          // overlong
      {"\xE0\x80\x80", false},
      {"\xF0\x80\x80\x80", false},
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},
      {"\x80", false},
      {"\xE4\xB8", false},
      {std::string(20, 'a') + "\xD6\xD0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeUtf8(c.bytes), c.utf8) << c.bytes;
}

// GBK is the common case: Chinese text in GBK, short or long, is never taken for Big5.
TEST(ReadText, GbkTextIsNotTakenForBig5) {
  std::vector<std::string> texts = {
      "你好", "中文", "我们在2024年", "今天天气很好，我们去公园散步吧。", "请在下面的输入框里写上正则表达式，然后点击提取。",
      "批量替换完毕！文件输出在这个文件夹", "北京时间上午十点，会议正式开始。与会者讨论了明年的工作计划。",
      "这个程序把每个文件读成文本，按表达式替换以后，用原来的编码写回去。",
      "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。", "床前明月光，疑是地上霜。举头望明月，低头思故乡。",
      "数据、文件、编码、字符集、转换、检测、测试、程序、窗口、按钮、菜单、设置。"};
  // All samples joined with newlines make one longer text.
  std::string all;
  for (const std::string& t : texts) all += t + "\n";
  texts.push_back(all);
  // The system's Chinese manual pages, where there are any, as more and longer texts.
  if (FILE* pages = popen("for f in /usr/share/man/zh_CN/man*/*.gz; do [ -f \"$f\" ] && gzip -dc \"$f\"; "
                          "printf '\\0'; done 2>/dev/null", "r")) {
    std::string page;
    for (int c; (c = std::fgetc(pages)) != EOF;) {
      if (c != 0) {
        page.push_back(static_cast<char>(c));
        continue;
      }
      // Only UTF-8 pages with non-ASCII bytes are used, whole and line by line; plain ASCII lines
      // fail LooksLikeUtf8 and are skipped, and text after the last newline is not taken as a
      // line.
      if (LooksLikeUtf8(page)) {
        texts.push_back(page);
        std::size_t start = 0;  // and each line of it that holds Chinese
        for (std::size_t end; (end = page.find('\n', start)) != std::string::npos; start = end + 1) {
          const std::string line = page.substr(start, end - start);
          if (LooksLikeUtf8(line)) texts.push_back(line);
        }
      }
      page.clear();
    }
    pclose(pages);
  }
  TempDir dir;
  int read = 0;
  for (const std::string& t : texts) {
    // An empty result means GBK lacks one of the characters, or the text was empty, and the text
    // is skipped.
    const std::string gbk = ConvertCharset(ToProgramText(t), "GB18030", "GBK");
    if (gbk.empty()) continue;  // a character GBK lacks
    // (A short GBK text can also be well-formed UTF-8; that is not the question here.)
    const fs::path file = dir.Put("gbk.txt", gbk);
    // Both readers' detections are checked on the same file.
    for (TextEncoding used : {ReadText(file, Auto).used, ReadSubject(file, Auto).used})
      EXPECT_TRUE(used != Big5 && used != Big5Hkscs) << t.substr(0, 120);
    ++read;
  }
  // At least eleven texts must survive the conversion, so the skip above cannot quietly empty the
  // test.
  EXPECT_GE(read, static_cast<int>(11));
  // And a megabyte of it is told quickly: the slow detector is asked only about bytes
  // that could be Big5 (it took 250 ms a file in a folder of GBK files).
  std::string big;
  while (big.size() < (1u << 20)) big += ConvertCharset(ToProgramText(all), "GB18030", "GBK");
  const fs::path file = dir.Put("big.txt", big);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadText(file, Auto).used, Gbk);
  const auto took = std::chrono::steady_clock::now() - start;
  // The time bound applies only when TimingAsserted() allows it; the detected encoding is checked
  // every time.
  if (test::TimingAsserted()) {
    EXPECT_LT(took, std::chrono::milliseconds(80));
  }
}

TEST(FirstUnfitCharacter, TheCharacterAndItsLine) {
  struct Case {
    const char* label;
    std::string text;
    int encoding;
    char32_t character;  // 0: everything fits
    long line;
  } cases[] = {
      {"fits big5", T("我們\r\n在"), Big5, 0, 0},
      {"beyond big5 on the third line", T("我們\r\n在\r\n2024 𠮷 他们"), Big5, U'𠮷', 3},
      {"lines end at lf and at a lone cr", T("a\nb\rc\r\n们"), Big5, U'们', 4},
      {"big5-hkscs holds more, not everything", T("\xE4\x8F\xB0\n们"), Big5Hkscs, U'们', 2},
      {"a byte that is no character, in big5", "ab\n\x80", Big5, kEscapeBase + 0x80, 2},
      {"a byte that is no character, in utf-8", "ab\n\x80", Utf8, kEscapeBase + 0x80, 2},
      {"utf-16 holds every character", T("𠮷"), Utf16Le, 0, 0},
      {"gb18030 holds everything", "\x80", Gbk, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<UnfitCharacter> unfit = FirstUnfitCharacter(c.text, c.encoding);
    const EncodedText encoded = EncodeText(c.text, c.encoding, false);
    EXPECT_EQ(encoded.inEncoding, c.character == 0) << c.label;
    if (c.character == 0) {
      EXPECT_FALSE(unfit) << c.label;
      continue;
    }
    ASSERT_TRUE(unfit) << c.label;
    EXPECT_EQ(unfit->character, c.character) << c.label;
    EXPECT_EQ(unfit->line, c.line) << c.label;
    EXPECT_EQ(encoded.unfit.character, c.character) << c.label;
    EXPECT_EQ(encoded.unfit.line, c.line) << c.label;
  }
}

// LC_ALL takes precedence over LC_CTYPE, which takes precedence over LANG. GB18030, GBK in any
// case, GBK with a modifier, and bare zh_CN give Gbk; anything else, including nothing set, gives
// Utf8.
TEST(LocaleTextEncoding, GbLocalesGetGb18030OthersUtf8) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    TextEncoding expected;
  } cases[] = {
      {"", "", "C.UTF-8", Utf8},
      {"", "", "", Utf8},
      {"", "", "zh_CN.GB18030", Gbk},
      {"", "", "zh_CN.gbk", Gbk},
      {"", "", "zh_CN", Gbk},  // GB2312
      {"", "", "zh_TW.UTF-8", Utf8},
      {"", "zh_CN.GB18030", "C.UTF-8", Gbk},
      {"C.UTF-8", "zh_CN.GB18030", "zh_CN.GB18030", Utf8},
      {"zh_SG.GBK@stroke", "", "", Gbk},
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // The original values are saved so they can be restored afterwards, leaving later tests in this
  // process the same environment.
  std::string saved[3];
  bool had[3];
  for (int k = 0; k < 3; ++k) {
    const char* v = std::getenv(names[k]);
    had[k] = v != nullptr;
    if (v) saved[k] = v;
  }
  for (const Case& c : cases) {
    const char* values[] = {c.lcAll, c.lcCtype, c.lang};
    // An empty entry in the table means the variable is unset, not set to an empty value.
    for (int k = 0; k < 3; ++k) *values[k] ? setenv(names[k], values[k], 1) : unsetenv(names[k]);
    EXPECT_EQ(LocaleTextEncoding(), c.expected) << c.lcAll << " " << c.lcCtype << " " << c.lang;
  }
  for (int k = 0; k < 3; ++k) had[k] ? setenv(names[k], saved[k].c_str(), 1) : unsetenv(names[k]);
}

// Characters come out as UTF-8, while bytes that form no character are copied unchanged.
TEST(Utf8KeepingBytes, CharactersAsUtf8BytesAsTheyAre) {
  EXPECT_EQ(Utf8KeepingBytes(T("中𠮷") + "\x80" "a\xFF"), "\xE4\xB8\xAD\xF0\xA0\xAE\xB7\x80" "a\xFF");
  EXPECT_EQ(Utf8KeepingBytes(""), "");
}

}  // namespace
}  // namespace zk
