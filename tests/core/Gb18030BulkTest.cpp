// The bulk kernels against the per-character conversion, with wide vectors and
// without: texts that mix every kind of code, cut at every block boundary.
#include "core/Gb18030Bulk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/Gb18030.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"

namespace zk {
namespace {

// Pieces of program text of every kind the decoder meets.
std::string RandomProgramText(std::mt19937& random, std::size_t pieces) {
  static const std::vector<std::string> odd = {
      "\x80", "\xFF", "\x81", "\xA1\x7F", "\xA1\x20", "\x81\x30", "\x81\x30\x81",  // not codes
      "\x81\x30\x81\x30", "\x84\x31\xA4\x39",                                          // four-byte BMP codes
      "\x94\x39\xFC\x36", "\xFE\x51", "\x95\x32\x90\x31",  // beyond the BMP, its two-byte code, an alias
      "\x84\x31\x82\x36",                                   // a private-use character of our own table
      ToProgramText("\xF4\x8F\xBF\xBF"),                    // U+10FFFF: where the engine keeps escapes
      std::string(1, '\0')};
  std::string text;
  for (std::size_t k = 0; k < pieces; ++k) {
    switch (random() % 8) {
      case 0: case 1: case 2:
        for (int n = static_cast<int>(random() % 20); n > 0; --n)
          text.push_back(static_cast<char>(0x20 + random() % 0x5F));
        break;
      case 3: case 4: case 5:  // two-byte codes, some with ASCII trails
        for (int n = static_cast<int>(random() % 12); n > 0; --n) {
          text.push_back(static_cast<char>(0x81 + random() % 0x7E));
          unsigned trail = 0x40 + random() % 0xBF;
          if (trail == 0x7F) trail = 0x80;
          text.push_back(static_cast<char>(trail));
        }
        break;
      case 6: text += odd[random() % odd.size()]; break;
      default: text.push_back(static_cast<char>(random() % 256)); break;
    }
  }
  return text;
}

// The engine's form, one character at a time: escapes move to the top of plane 16.
std::u32string EngineForm(std::string_view text) {
  std::u32string out;
  for (char32_t c : DecodeProgramText(text)) out.push_back(IsByteEscape(c) ? c - kEscapeBase + 0x10FF00 : c);
  return out;
}

class Gb18030Bulk : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (gb18030::UseWideVectors(GetParam()) != GetParam()) GTEST_SKIP() << "no AVX-512 here";
  }
  void TearDown() override { gb18030::UseWideVectors(true); }
};

TEST_P(Gb18030Bulk, DecodesAndEncodesLikeThePerCharacterPath) {
  std::mt19937 random(GetParam() ? 11 : 12);
  for (int k = 0; k < 3000; ++k) {
    const std::string text = RandomProgramText(random, 1 + random() % 60);
    const auto subject = SubjectText::FromProgramText(text);
    const std::u32string expected = EngineForm(text);
    ASSERT_EQ(std::u32string(subject->data(), subject->size()), expected) << k;
    ASSERT_EQ(subject->ProgramText(), text) << k;

    const std::u32string chars = DecodeProgramText(text);
    std::string oneByOne;
    for (char32_t c : chars) gb18030::AppendEncoded(c, oneByOne);
    ASSERT_EQ(EncodeProgramText(chars), oneByOne) << k;
  }
}

TEST_P(Gb18030Bulk, CodePointsWithoutACodeAndLongStretchesOfEachKind) {
  // Stray surrogates have no code; everything else of the BMP does.
  std::u32string chars;
  for (char32_t c = 0; c < 0x10000; c += 7) chars.push_back(c);
  chars += U"\xD800\xDFFF\U0010FFFF\U00020087";
  std::string oneByOne;
  for (char32_t c : chars) gb18030::AppendEncoded(c, oneByOne);
  EXPECT_EQ(EncodeProgramText(chars), oneByOne);

  // Long stretches the kernels leave (bytes of no code, characters beyond the BMP)
  // between long stretches they take.
  std::mt19937 random(5);
  std::string binary;
  for (int k = 0; k < 20000; ++k) binary.push_back(static_cast<char>(random() % 256));
  const std::string runs = std::string(1000, 'a') + std::string(500, '\xB0') + "\xA1" + std::string(333, 'z');
  const std::string mixed = binary + runs + binary + RandomProgramText(random, 400) + binary;
  for (const std::string& text : {runs, mixed}) {
    const auto subject = SubjectText::FromProgramText(text);
    EXPECT_EQ(std::u32string(subject->data(), subject->size()), EngineForm(text));
    EXPECT_EQ(subject->ProgramText(), text);
  }
  const std::u32string wide = std::u32string(3000, U'\U00020000') + U"abc正则" + std::u32string(3000, U'\U0001F600');
  std::string expected;
  for (char32_t c : wide + wide) gb18030::AppendEncoded(c, expected);
  EXPECT_EQ(EncodeProgramText(wide + wide), expected);
}

// Decoding in pieces with the event pump between them gives the same characters,
// cutting only after bytes that are no part of another character's code.
TEST(SubjectTextInPieces, SameCharactersAsOneDecode) {
  std::mt19937 random(9);
  std::string mixed;
  while (mixed.size() < (6u << 20)) mixed += RandomProgramText(random, 1000);
  struct Case {
    std::string text;
    int pumps;  // at least
  } cases[] = {
      {mixed, 1},
      {std::string(5u << 20, '\xB0') + mixed.substr(0, 1u << 20), 0},  // no place to cut: decoded at once
      {"\xB0\xA1 ab", 0},
  };
  for (const Case& c : cases) {
    int pumps = 0;
    const auto pieces = SubjectText::FromProgramText(c.text, [&] { ++pumps; });
    const auto whole = SubjectText::FromProgramText(c.text);
    ASSERT_EQ(pieces->size(), whole->size());
    EXPECT_TRUE(std::equal(whole->data(), whole->data() + whole->size(), pieces->data()));
    if (c.pumps == 0) {
      EXPECT_EQ(pumps, 0);
    } else {
      EXPECT_GE(pumps, c.pumps);
    }
    EXPECT_EQ(pieces->ProgramText(), c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Gb18030Bulk, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "Portable"; });

}  // namespace
}  // namespace zk
