// Expression lists and line breaks over arbitrary box texts.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ExpressionList.h"
#include "core/LineBreaks.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr std::size_t kMaxInput = 2048;

std::string Join(const std::vector<std::string>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += zk::kExpressionSeparator;
    out += entries[i];
  }
  return out;
}

std::string WithoutBreaks(const std::string& text, bool markersToo) {
  static constexpr char kMarker[] = "[#rn#]";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (markersToo && text.compare(i, std::strlen(kMarker), kMarker) == 0) {
      i += std::strlen(kMarker);
    } else {
      if (text[i] != '\r' && text[i] != '\n') out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

void CheckSplit(const std::string& text, std::size_t pairCount) {
  const std::vector<std::string> entries = zk::SplitExpressions(text);
  // The entries joined give the text back, less a trailing separator.
  const std::string joined = Join(entries);
  ZK_FUZZ_CHECK(joined == text || joined + zk::kExpressionSeparator == text);
  ZK_FUZZ_CHECK(text.empty() == entries.empty());
  // No entry holds a separator the split should have seen.
  for (const std::string& entry : entries) {
    const std::vector<std::string> again = zk::SplitExpressions(entry);
    ZK_FUZZ_CHECK(entry.empty() ? again.empty() : (again.size() == 1 && again[0] == entry));
  }

  const std::vector<std::string> pairs = zk::PairReplacements(text, pairCount);
  ZK_FUZZ_CHECK(pairs.size() == pairCount);
  for (std::size_t i = 0; i < pairCount; ++i)
    ZK_FUZZ_CHECK(pairs[i] == (i < entries.size() ? entries[i] : std::string()));
}

void CheckTrim(const std::string& expression) {
  std::string trimmed = expression;
  zk::TrimTrailingBars(trimmed);
  // Only bars are cut, from the end, and a second trim has nothing left to cut.
  ZK_FUZZ_CHECK(expression.compare(0, trimmed.size(), trimmed) == 0);
  ZK_FUZZ_CHECK(expression.find_first_not_of('|', trimmed.size()) == std::string::npos);
  std::string again = trimmed;
  zk::TrimTrailingBars(again);
  ZK_FUZZ_CHECK(again == trimmed);
  // A bar is only kept as the last byte when it is the trail byte of a double-byte character.
  if (!trimmed.empty() && trimmed.back() == '|')
    ZK_FUZZ_CHECK(trimmed.size() >= 2 && static_cast<unsigned char>(trimmed[trimmed.size() - 2]) >= 0x80);
}

void CheckLineBreaks(const std::string& text) {
  const std::string corrected = zk::CorrectLineBreaks(text);
  // Every break is CR LF, no marker is left, and nothing but breaks changed.
  for (std::size_t i = 0; i < corrected.size(); ++i) {
    if (corrected[i] == '\r') ZK_FUZZ_CHECK(i + 1 < corrected.size() && corrected[i + 1] == '\n');
    if (corrected[i] == '\n') ZK_FUZZ_CHECK(i > 0 && corrected[i - 1] == '\r');
  }
  ZK_FUZZ_CHECK(corrected.find("[#rn#]") == std::string::npos);
  ZK_FUZZ_CHECK(WithoutBreaks(corrected, false) == WithoutBreaks(text, true));
  ZK_FUZZ_CHECK(zk::CorrectLineBreaks(corrected) == corrected);
  ZK_FUZZ_CHECK(zk::LineBreaksAreCorrect(text) == (corrected == text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zk::fuzz::InputReader in(data, size);
  const std::size_t pairCount = in.Byte() % 8;
  const std::string text = in.Rest(kMaxInput);
  CheckSplit(text, pairCount);
  CheckTrim(text);
  for (const std::string& entry : zk::SplitExpressions(text)) CheckTrim(entry);
  CheckLineBreaks(text);
  return 0;
}
