// The batch runs read, search and write a file a piece at a time: with pieces of a few
// characters every cut falls somewhere awkward (inside a character, a CR LF, a "[#rn#]",
// a match), and the outputs must still be those of the whole text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "batch/BatchRun.h"
#include "batch/TextEncoding.h"
#include "batch/TextStream.h"
#include "core/ExpressionList.h"
#include "core/LineBreaks.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "tests/batch/BatchTestSupport.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::T;
using test::TempDir;

// Checks that the batch runs, which read, search and write a piece at a time, give exactly what
// the engine gives over the whole decoded text. Fixtures() builds files in several encodings, and
// WholeText and WholeRows compute the reference. Each test then runs the batch once for every size
// in kPieces and compares the output bytes. The reader test instead drives TextReader on random
// byte mixes and compares it with ReadText. Sizes 1, 3 and 8 put cuts nearly everywhere, while 0
// keeps the file whole, which also checks the reference itself.
constexpr std::size_t kPieces[] = {1, 3, 8, 0};  // 0: the default, more than these files hold

struct Fixture {
  const char* label;
  int encoding;  // requested
  std::string bytes;
};

std::vector<Fixture> Fixtures() {
  // The text puts CR LF, a lone CR, a lone LF, "[#rn#]", wide characters and digit runs side by
  // side, so small pieces cut inside each of them.
  const std::string text = "2024-01-31 中文 a1b22\r\nline2 99\rlone 3\n[#rn#]x 中文[#rn#]\r\n\r\n2023-12-01ab 中 7";
  // The UTF-16LE fixture is built by hand: the mark first, then each 16-bit unit written low byte
  // first.
  std::string utf16 = "\xFF\xFE";
  for (char16_t u : ToUtf16(T(text) + T("𠮷\r"))) {
    utf16.push_back(static_cast<char>(u & 0xFF));
    utf16.push_back(static_cast<char>(u >> 8));
  }
  // Each fixture takes a different decoding path: detected UTF-8, marked UTF-8, a GBK text with
  // stray bytes, marked UTF-16, requested Big5, and Big5 named only by a meta tag placed after two
  // copies of the text.
  return {
      {"utf-8", Auto, text + "𠮷 9\r"},
      {"utf-8 marked", Utf8, "\xEF\xBB\xBF" + text},
      {"gbk with stray bytes", Auto, T(text) + "\x80 12\xFF\r\n5\x81"},
      {"utf-16le", Auto, utf16},
      {"big5", Big5, ConvertCharset(text, "UTF-8", "BIG5")},
      {"big5 named by a meta tag far in", Auto, ConvertCharset(text + text + "<meta charset=big5>", "UTF-8", "BIG5")},
  };
}

MatchOptions Options(bool correct) {
  MatchOptions o;
  o.ignoreCase = false;
  o.multiLine = true;
  o.correctLineBreaks = correct;
  return o;
}

// What the engine gives over the whole text.
std::string WholeText(const fs::path& file, int encoding, bool correct, ReadResult* read = nullptr) {
  ReadResult r = ReadText(file, encoding);
  // With correction on, the reference is searched after CorrectLineBreaks, just as Options(true)
  // asks of the batch.
  if (correct) r.text = CorrectLineBreaks(r.text);
  // The caller may keep the whole ReadResult so it can re-encode its expected text with the same
  // encoding and mark.
  if (read) *read = r;
  return r.text;
}

// Reference rows are every match, numbered 1 to n by SearchAll, each followed by CR LF, the way
// the batch writes a plain #0 row.
std::string WholeRows(const std::string& text, const std::string& expression, bool correct) {
  RegexEngine engine;
  engine.Compile(expression, Options(correct));
  std::string rows;
  const int n = engine.SearchAll(text);
  for (int k = 1; k <= n; ++k) rows += engine.MatchText(k) + "\r\n";
  return rows;
}

// The reader in small chunks decides and decodes as the whole-file reader does: random
// mixes of valid and broken sequences, marks and meta tags, read in every mode.
TEST(TextReader, ChunksGiveWhatTheWholeFileGives) {
  // These fragments mix valid and broken sequences, marks, NUL bytes, and meta and head tags in
  // several spellings. Each round joins 0 to 13 of them at random.
  const std::vector<std::string> pieces = {
      "a",  "\r\n", std::string(1, '\0'), "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xEE\x9E\x8D", "\xC0\x80",
      "\xED\xA0\x80", "\xFF", "\xA4\xA4", "\x87\x40", std::string("\x00\xD8", 2), std::string("\x00\xDC", 2),
      "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF",
      "\x81\x30\x81\x30", "\x84\x31\xA4\x39", "\x80", "<meta charset=big5>", "<meta charset=utf-8>", "\x1A",
      "<head>", "</head>", "<HEAD>x</Head>", "<META>", "<meta charset='Big5-HKSCS'>", "<meta x>", "\x81\x1A"};
  const std::string big5 = ConvertCharset(T("臺灣的夏天很熱，我們在2024年七月去了海邊。"), "GB18030", "BIG5");
  // Where the meta search's text ends and where it stops, which random files seldom show.
  const std::vector<std::string> fixed = {
      "<meta><meta charset=big5>\xA4\xA4", "a\x1A<meta charset=big5>\xA4\xA4", "a\xA4\x1A<meta charset=big5>\xA4\xA4",
      std::string("a\xA4\0<meta charset=big5>\xA4\xA4", 24), "<head></head><meta charset=big5>\xA4\xA4",
      "<head><meta charset=\"utf-8\"></HEAD><meta charset=big5>\xE4\xB8\xAD", "<meta charset=big5"};
  // A fixed seed keeps every round, and so every failure label, reproducible.
  std::mt19937 random(11);
  TempDir dir;
  for (int round = 0; round < 300; ++round) {
    // Rounds 50, 100, 150, 200 and 250 begin with two copies of the Big5 sentence. Round 0 also
    // qualifies, but it is replaced by a fixed file.
    std::string bytes = round % 50 == 0 ? big5 + big5 : std::string();  // long enough for the detector
    const int count = static_cast<int>(random() % 14);
    for (int k = 0; k < count; ++k) bytes += pieces[random() % pieces.size()];
    // Rounds 0 to 6 take the fixed files instead. The random draws above still happen, so later
    // rounds get the same bytes either way.
    if (round < static_cast<int>(fixed.size())) bytes = fixed[round];
    const fs::path file = dir.Put("r", bytes);
    for (int requested = -1; requested <= Big5Hkscs; ++requested) {
      const ReadResult whole = ReadText(file, requested);
      for (std::size_t chunk : {4, 5, 7, 64}) {
        for (bool provisional : {false, true}) {
          TextReader reader(chunk);
          ASSERT_TRUE(reader.Open(file, requested, {}, provisional));
          std::string text;
          // The first callback gets decoded characters and encodes them into program text; the
          // second gets text already in that form. Clearing text first lets a repeated read start
          // empty.
          auto read = [&] {
            text.clear();
            return reader.Read([&](std::u32string_view c) { EncodeProgramText(c, text); },
                               [&](std::string_view t) { text.append(t); });
          };
          bool done = read();
          // When the read did not finish and GaveUp is set, Redecide is called and the read runs
          // again; done holds only if both succeed.
          if (!done && reader.GaveUp()) done = reader.Redecide() && read();
          const std::string label = std::to_string(round) + " " + std::to_string(requested) + " " +
                                    std::to_string(chunk) + (provisional ? " provisional" : "");
          ASSERT_TRUE(done) << label;
          ASSERT_EQ(reader.Used(), whole.used) << label;
          ASSERT_EQ(reader.Marked(), whole.marked) << label;
          ASSERT_EQ(text, whole.text) << label;
        }
      }
    }
  }
}

TEST(BatchPieces, ExtractionEqualsTheWholeTextSearch) {
  // These expressions need context across a cut: grouped dates, whole lines under multi-line, a
  // wide-character range, the line breaks themselves, a lookbehind, and b*, which also matches
  // empty.
  const std::vector<std::string> expressions = {
      "\\d+", "(\\d{4})-(\\d{2})-(\\d{2})", "^.*$", "[\\x{4e00}-\\x{9fa5}]+", "\\r\\n?|\\n", "(?<=\\d)[a-z]", "b*"};
  for (const Fixture& f : Fixtures()) {
    TempDir dir;
    const fs::path file = dir.Put("in.txt", f.bytes);
    for (bool correct : {false, true}) {
      const std::string whole = WholeText(file, f.encoding, correct);
      for (const std::string& e : expressions) {
        const std::string rows = WholeRows(whole, e, correct);
        for (std::size_t piece : kPieces) {
          // Pieces 1 and 3 write UTF-8 and pieces 8 and 0 write GBK, so each output encoding meets
          // both small pieces and the whole file.
          const int outputEncoding = piece % 2 ? Utf8 : Gbk;  // whole matches go out in UTF-8 another way
          const std::string expected = outputEncoding == Utf8 ? Utf8KeepingBytes(rows) : rows;
          BatchExtractionInput in;
          in.files = {file};
          in.expressions = e;
          in.encoding = f.encoding;
          in.options = Options(correct);
          in.outputEncoding = outputEncoding;
          in.pieceCharacters = piece;
          const BatchOutcome o = RunBatchExtraction(in);
          EXPECT_TRUE(o.failures.empty()) << f.label;
          EXPECT_EQ(Bytes(dir.path() / test::kExtracted / "in.txt"), expected)
              << f.label << " " << e << " correct=" << correct << " piece=" << piece;
        }
      }
    }
  }
}

TEST(BatchPieces, TemplatesAndSeveralExpressionsEqualTheDefaultPieces) {
  for (const Fixture& f : Fixtures()) {
    TempDir dir;
    const fs::path file = dir.Put("in.txt", f.bytes);
    std::string expected;
    // Piece 0 runs first, and its output becomes the reference for piece 2.
    for (std::size_t piece : {std::size_t{0}, std::size_t{2}}) {
      BatchExtractionInput in;
      in.files = {file};
      in.expressions = "(\\d{4})-(\\d{2})-(\\d{2})<#zk#>[\\x{4e00}-\\x{9fa5}]+<#zk#>(x)?\\d";
      in.outputTemplate = "## #3/#2/#1 #0 [#1]";
      in.encoding = f.encoding;
      in.options = Options(true);
      in.outputEncoding = Utf8;
      in.pieceCharacters = piece;
      RunBatchExtraction(in);
      const std::string out = Bytes(dir.path() / test::kExtracted / "in.txt");
      if (piece == 0) {
        expected = out;
        EXPECT_NE(out.find("1 中文"), std::string::npos) << f.label << ": " << out;  // the second's rows from 1
      } else {
        EXPECT_EQ(out, expected) << f.label;
      }
    }
  }
}

TEST(BatchPieces, ReplacementEqualsTheWholeTextReplacement) {
  struct Case {
    const char* expressions;
    const char* replacements;
  };
  const Case cases[] = {
      {"(\\d{4})-(\\d{2})-(\\d{2})", "$3/$2/$1"},
      {"^", ">"},
      {"\\d+<#zk#>[a-z]+<#zk#><><#zk#>\\r\\n", "<$0><#zk#>_<#zk#>x<#zk#>|"},  // each one's output the next one's input
      {"\\x{4e2d}", "$`"},  // the text before each match: searched whole
      {"b*", "-"},
  };
  for (const Fixture& f : Fixtures()) {
    TempDir dir;
    const fs::path file = dir.Put("in.txt", f.bytes);
    for (bool correct : {false, true}) {
      ReadResult read;
      const std::string whole = WholeText(file, f.encoding, correct, &read);
      for (const Case& c : cases) {
        const std::vector<std::string> expressions = SplitExpressions(c.expressions);
        const std::vector<std::string> replacements = PairReplacements(c.replacements, expressions.size());
        // The reference applies each expression to the result of the one before, pairing
        // replacement j with expression j.
        std::string text = whole;
        for (std::size_t j = 0; j < expressions.size(); ++j) {
          // An empty expression is skipped together with its paired replacement, so the later
          // pairs keep their positions.
          if (expressions[j].empty()) continue;
          RegexEngine engine;
          engine.Compile(expressions[j], Options(correct));
          text = engine.Replace(text, replacements[j]);
        }
        // The expected bytes use the encoding and mark that the whole-file reader found.
        const std::string expected = EncodeText(text, read.used, read.marked).bytes;
        for (std::size_t piece : kPieces) {
          BatchReplacementInput in;
          in.files = {file};
          in.expressions = c.expressions;
          in.replacements = c.replacements;
          in.encoding = f.encoding;
          in.options = Options(correct);
          in.pieceCharacters = piece;
          const BatchOutcome o = RunBatchReplacement(in);
          EXPECT_TRUE(o.failures.empty()) << f.label;
          EXPECT_EQ(Bytes(dir.path() / test::kReplaced / "in.txt"), expected)
              << f.label << " " << c.expressions << " correct=" << correct << " piece=" << piece;
        }
      }
    }
  }
}

// A character the file's encoding cannot hold is found wherever the pieces are cut, and
// named with its line; the output that was being written goes.
TEST(BatchPieces, UnfitCharacterNamedWithItsLine) {
  TempDir dir;
  struct Case {
    fs::path file;
    int encoding;
    std::string detail;
  };
  const Case cases[] = {
      {dir.Put("big5.txt", ConvertCharset("中\r\n文\r中\n文 x", "UTF-8", "BIG5")), Big5,
       T("第 4 行的「们」无法用 Big5 保存")},
      {dir.Put("utf8.txt", "中\r\n文 x"), Auto, T("第 2 行的字节 0x80无法用 UTF-8 保存")},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : kPieces) {
      BatchReplacementInput in;
      in.files = {c.file};
      in.expressions = "x";
      // The replacement is one character the Big5 file cannot hold, followed by a byte that is not
      // UTF-8, so each file fails on one of the two.
      in.replacements = T("们") + "\x80";
      in.encoding = c.encoding;
      in.pieceCharacters = piece;
      const BatchOutcome o = RunBatchReplacement(in);
      ASSERT_EQ(o.failures.size(), 1u) << piece;
      EXPECT_EQ(o.failures[0].kind, BatchFailure::kCharacterDoesNotFit);
      EXPECT_EQ(o.failures[0].detail, c.detail) << piece;
      // Neither the output nor any temporary may stay in the output folder.
      EXPECT_FALSE(fs::exists(dir.path() / test::kReplaced / c.file.filename()));
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / test::kReplaced), {}), 0);  // no temporary stays
    }
  }
}

}  // namespace
}  // namespace zk
