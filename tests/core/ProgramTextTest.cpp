#include "core/ProgramText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zk {
namespace {

TEST(ProgramText, KnownCharactersConvertBothWays) {
  struct Case {
    const char* utf8;
    std::string gb;
  } cases[] = {
      {"", ""},
      {"abc\r\n", "abc\r\n"},
      {"正则", "\xD5\xFD\xD4\xF2"},
      {"€", "\xA2\xE3"},             // GB18030 two-byte euro
      {"😀", "\x94\x39\xFC\x36"},  // four-byte code outside the BMP
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToProgramText(c.utf8), c.gb) << c.utf8;
    EXPECT_EQ(ToUtf8(c.gb), c.utf8) << c.utf8;
  }
}

TEST(ProgramText, EveryByteStringSurvivesTheRoundTrip) {
  std::vector<std::string> samples = {
      "\x80", "\xFF", "\x81", "\x81\x30", "\x81\x30\x81", "a\xD5", "\xD5\xFD\xD4",
      // four-byte codes whose standard characters iconv gives to FE51 and FE91
      "\x95\x32\x90\x31", "\x96\x35\xB6\x30\xFE\x51", "\xFE\x51\xFE\x91",
      "\xFE\x39\xFE\x39\x96\x35\xB6\x30",
      std::string("\0\x01\xFE\x7F", 4)};
  std::mt19937 random(7);
  for (int k = 0; k < 20000; ++k) {
    std::string x;
    for (int i = random() % 16; i > 0; --i) x.push_back(static_cast<char>(random() % 256));
    samples.push_back(x);
  }
  for (const auto& x : samples) {
    ASSERT_EQ(ToProgramText(ToUtf8(x)), x);
    ASSERT_EQ(FromUtf16(ToUtf16(x)), x);
    ASSERT_EQ(EncodeProgramText(DecodeProgramText(x)), x);
  }
}

TEST(ProgramText, EveryTwoByteAndFourByteCodeSurvivesTheRoundTrip) {
  auto roundTrips = [](const std::string& x) { return EncodeProgramText(DecodeProgramText(x)) == x; };
  for (int lead = 0x80; lead <= 0xFF; ++lead)
    for (int trail = 0; trail <= 0xFF; ++trail)
      ASSERT_TRUE(roundTrips({static_cast<char>(lead), static_cast<char>(trail)})) << lead << " " << trail;
  // The BMP range of four-byte codes, and leads around the supplementary aliases and the end.
  for (int lead : {0x81, 0x82, 0x83, 0x84, 0x85, 0x90, 0x95, 0x96, 0xE3, 0xFE})
    for (int b2 = 0x30; b2 <= 0x39; ++b2)
      for (int b3 = 0x81; b3 <= 0xFE; ++b3)
        for (int b4 = 0x30; b4 <= 0x39; ++b4)
          ASSERT_TRUE(roundTrips({static_cast<char>(lead), static_cast<char>(b2), static_cast<char>(b3),
                                  static_cast<char>(b4)}))
              << lead << " " << b2 << " " << b3 << " " << b4;
}

// The private-use characters that iconv cannot encode, and the four-byte codes it
// leaves undecoded or decodes to the characters of two-byte codes, are one
// character each way; the two-byte codes keep iconv's characters.
TEST(ProgramText, CodesOutsideIconvAreCharactersOfTheirOwn) {
  struct Case {
    char32_t c;
    std::string bytes;
  } cases[] = {
      {0xE78D, "\x84\x31\x82\x36"}, {0xE78E, "\x84\x31\x82\x38"}, {0xE78F, "\x84\x31\x82\x37"},
      {0xE790, "\x84\x31\x82\x39"}, {0xE791, "\x84\x31\x83\x30"}, {0xE792, "\x84\x31\x83\x31"},
      {0xE793, "\x84\x31\x83\x32"}, {0xE794, "\x84\x31\x83\x33"}, {0xE795, "\x84\x31\x83\x34"},
      {0xE796, "\x84\x31\x83\x35"}, {0xE81E, "\x82\x35\x90\x37"}, {0xE826, "\x82\x35\x90\x38"},
      {0xE82B, "\x82\x35\x90\x39"}, {0xE82C, "\x82\x35\x91\x30"}, {0xE832, "\x82\x35\x91\x31"},
      {0xE843, "\x82\x35\x91\x32"}, {0xE854, "\x82\x35\x91\x33"}, {0xE864, "\x82\x35\x91\x34"},
      {0xE816, "\x95\x32\x90\x31"}, {0xE817, "\x95\x32\x90\x33"}, {0xE818, "\x95\x32\x97\x30"},
      {0xE831, "\x95\x36\xB9\x37"}, {0xE83B, "\x96\x30\xBA\x35"}, {0xE855, "\x96\x35\xB6\x30"},
      // two-byte codes whose characters stay as iconv has them
      {0xFE10, "\xA6\xD9"}, {0x9FB4, "\xFE\x59"}, {0x20087, "\xFE\x51"}, {0x241FE, "\xFE\x91"},
  };
  for (const auto& c : cases) {
    const std::u32string one(1, c.c);
    EXPECT_EQ(EncodeProgramText(one), c.bytes) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(DecodeProgramText(c.bytes), one) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(FromUtf16(ToUtf16(c.bytes)), c.bytes) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(ToProgramText(ToUtf8(c.bytes)), c.bytes) << std::hex << static_cast<unsigned>(c.c);
  }
}

// Every code point has a code, every code is one character, and the two agree.
TEST(ProgramText, EveryCodePointAndEveryCodeConvertBothWays) {
  std::u32string all;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c)
    if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
  const std::string encoded = EncodeProgramText(all);
  ASSERT_EQ(encoded.find('?'), std::string::npos);
  ASSERT_TRUE(DecodeProgramText(encoded) == all);

  std::string codes;
  std::size_t count = 0;
  auto add = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) codes.push_back(static_cast<char>(b));
    ++count;
  };
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail)
      if (trail != 0x7F) add({lead, trail});
  auto addFour = [&](long from, long to) {  // linear indexes of four-byte codes
    for (long i = from; i <= to; ++i)
      add({static_cast<int>(0x81 + i / 12600), static_cast<int>(0x30 + i / 1260 % 10),
           static_cast<int>(0x81 + i / 10 % 126), static_cast<int>(0x30 + i % 10)});
  };
  addFour(0, 39419);                       // 81308130 .. 8431A439, the rest of the BMP
  addFour(15 * 12600, 15 * 12600 + 0xFFFFF);  // 90308130 .. E3329A35, beyond the BMP
  const std::u32string decoded = DecodeProgramText(codes);
  ASSERT_EQ(decoded.size(), count);
  ASSERT_EQ(std::count_if(decoded.begin(), decoded.end(), IsByteEscape), 0);
  ASSERT_TRUE(EncodeProgramText(decoded) == codes);
}

TEST(ProgramText, InvalidBytesBecomeSingleEscapes) {
  std::u32string cps = DecodeProgramText("a\xFF\xD5\xFD");
  ASSERT_EQ(cps.size(), 3u);
  EXPECT_EQ(cps[0], U'a');
  EXPECT_TRUE(IsByteEscape(cps[1]));
  EXPECT_EQ(cps[2], U'正');
}

TEST(ProgramText, TextBoxLinesEndInCrLf) {
  struct Case {
    std::u16string utf16;
    std::string programText;
  } cases[] = {
      {u"a\nb", "a\r\nb"},
      {u"\u2028x\u2029", "\r\nx\r\n"},
      {u"a\r\nb", "a\r\r\nb"},  // only the three line ends change
      {u"正\n\U0001F600", PT("正\r\n😀")},
      {std::u16string(1, char16_t{0xDCFF}) + u"\n", "\xFF\r\n"},  // an escape keeps its byte
  };
  for (const Case& c : cases) EXPECT_EQ(FromUtf16Lines(c.utf16), c.programText);
  // Across the converter's steps of a few thousand characters, pairs and breaks included.
  std::u16string longText;
  for (int k = 0; k < 3000; ++k) longText += u"正则\n\U0001F600a\u2029";
  std::u16string crlf;
  for (char16_t c : longText) {
    if (c == u'\n' || c == 0x2028 || c == 0x2029) crlf += u"\r\n";
    else crlf += c;
  }
  EXPECT_EQ(FromUtf16Lines(longText), FromUtf16(crlf));
}

}  // namespace
}  // namespace zk
