#include "core/ProgramText.h"

#include <gtest/gtest.h>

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
      // four-byte codes that iconv maps onto the same code points as FE51 and FE91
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

TEST(ProgramText, InvalidBytesBecomeSingleEscapes) {
  std::u32string cps = DecodeProgramText("a\xFF\xD5\xFD");
  ASSERT_EQ(cps.size(), 3u);
  EXPECT_EQ(cps[0], U'a');
  EXPECT_TRUE(IsByteEscape(cps[1]));
  EXPECT_EQ(cps[2], U'正');
}

}  // namespace
}  // namespace zk
