// The regex engine adapter over arbitrary expressions, subjects and replacement texts.
// Input: an options byte, the expression, the replacement text, then the subject.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ExpressionRewriter.h"
#include "core/MatchOptions.h"
#include "core/PieceSearch.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceSearch.h"

namespace {

// Small texts keep a run fast even when an expression backtracks up to the engine's limit.
constexpr std::size_t kMaxExpression = 128;
constexpr std::size_t kMaxReplacement = 32;
constexpr std::size_t kMaxSubject = 128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zk::MatchList;
  zk::fuzz::InputReader in(data, size);
  const std::uint8_t bits = in.Byte();
  zk::MatchOptions options;
  options.ignoreCase = bits & 1;
  options.multiLine = bits & 2;
  options.replaceAll = bits & 4;
  options.singleLine = bits & 8;
  options.extended = bits & 16;
  const bool byOptions = bits & 32;
  const std::string expression = in.Text(kMaxExpression);
  const std::string replacement = in.Text(kMaxReplacement);
  const std::string subject = in.Rest(kMaxSubject);

  zk::RegexEngine engine;
  // The window's budget: a slow input is a finding only when the budget does not end it.
  engine.SetTimeBudget(zk::kWindowSearchBudget);
  if (byOptions)
    engine.Compile(expression, options);
  else
    engine.Compile(expression, options.ignoreCase, options.multiLine, options.replaceAll, options.singleLine,
                   options.extended);

  const int count = engine.SearchAll(subject);
  // A search that ran out of its budget may end elsewhere another time.
  const bool searched = engine.SearchStatus().ok();
  const auto list = engine.Matches();
  ZK_FUZZ_CHECK(count >= 0 && count == engine.MatchCount() && count == list->Count());
  if (!engine.IsCompiled() || subject.empty()) ZK_FUZZ_CHECK(count == 0);
  ZK_FUZZ_CHECK(engine.GroupCount() == (count == 0 ? 0 : list->GroupCount()));

  // Offsets are characters of the subject as the program text decoder sees it.
  const std::u32string chars = zk::DecodeProgramText(subject);
  const std::uint32_t length = static_cast<std::uint32_t>(chars.size());
  auto slice = [&chars](std::uint32_t from, std::uint32_t to) {
    return zk::EncodeProgramText(std::u32string_view(chars).substr(from, to - from));
  };

  // Matches come in order, inside the subject, and give back the subject's own bytes.
  std::string expected;  // the subject with every match replaced by a literal replacement text
  std::uint32_t previousEnd = 0;
  for (int i = 1; i <= count; ++i) {
    const std::uint32_t begin = list->Start(i, 0), end = list->End(i, 0);
    ZK_FUZZ_CHECK(begin != MatchList::kUnset && end != MatchList::kUnset);
    ZK_FUZZ_CHECK(previousEnd <= begin && begin <= end && end <= length);
    ZK_FUZZ_CHECK(engine.MatchText(i) == slice(begin, end));
    ZK_FUZZ_CHECK(engine.GroupText(i, 0).empty());
    for (int g = 1; g <= list->GroupCount(); ++g) {
      const std::uint32_t gb = list->Start(i, g), ge = list->End(i, g);
      const std::string text = engine.GroupText(i, g);
      if (gb == MatchList::kUnset) {
        ZK_FUZZ_CHECK(ge == MatchList::kUnset && text.empty());
      } else {
        ZK_FUZZ_CHECK(gb <= ge && ge <= length);
        ZK_FUZZ_CHECK(text == slice(gb, ge));
      }
    }
    ZK_FUZZ_CHECK(engine.GroupText(i, list->GroupCount() + 1).empty());
    if (options.replaceAll || i == 1) {
      expected += slice(previousEnd, begin);
      expected += replacement;
      previousEnd = end;
    }
  }
  expected += slice(previousEnd, length);
  ZK_FUZZ_CHECK(engine.MatchText(0).empty() && engine.MatchText(count + 1).empty());

  const std::string replaced = engine.Replace(subject, replacement);
  const bool comparable = searched && engine.SearchStatus().ok();
  if (comparable && count == 0) ZK_FUZZ_CHECK(replaced == subject);
  if (comparable && replacement.find('$') == std::string::npos) ZK_FUZZ_CHECK(replaced == expected);
  ZK_FUZZ_CHECK(engine.Replace(subject, "$&") == subject);

  // In pieces of 1 to 8 characters the search and the replacement give what the whole text gives.
  const std::size_t piece = 1 + (size + expression.size()) % 8;
  if (searched) {
    std::vector<std::uint64_t> offsets;
    zk::PieceSearch pieces(engine, [&](const zk::PieceMatch& m) {
      for (int g = 0; g <= m.GroupCount(); ++g) {
        offsets.push_back(m.Start(g));
        offsets.push_back(m.End(g));
      }
    }, piece);
    pieces.Feed(subject);
    pieces.Finish();
    if (engine.SearchStatus().ok()) {
      ZK_FUZZ_CHECK(pieces.Count() == count);
      std::size_t k = 0;
      for (int i = 1; i <= count; ++i)
        for (int g = 0; g <= list->GroupCount(); ++g) {
          const auto same = [](std::uint32_t a, std::uint64_t b) {
            return a == MatchList::kUnset ? b == zk::PieceMatch::kUnset : a == b;
          };
          ZK_FUZZ_CHECK(same(list->Start(i, g), offsets[k]) && same(list->End(i, g), offsets[k + 1]));
          k += 2;
        }
    }
  }
  if (comparable) {
    std::string out;
    zk::PieceSearch pieces(engine, replacement, [&](std::string_view s) { out += s; }, piece);
    pieces.Feed(subject);
    pieces.Finish();
    if (engine.SearchStatus().ok()) ZK_FUZZ_CHECK(out == replaced);
  }

  // The whole text and its pieces give what the engine's documented rules give. A piece size
  // from the input reaches cuts that the fixed ones miss.
  const zk::reference::Search reference(expression, options);
  ZK_FUZZ_CHECK(reference.Compiled() == engine.IsCompiled());
  const auto engineForm = zk::SubjectText::FromProgramText(subject);
  // A search the budget ended would take the reference as long, and decides nothing.
  const zk::reference::Matches found =
      searched ? reference.FindAll(engineForm->data(), engineForm->size(),
                                   std::chrono::steady_clock::now() + zk::kWindowSearchBudget)
               : zk::reference::Matches{false, 0, {}};
  if (searched && found.decided) {
    auto same = [&found](std::size_t k, std::uint64_t offset) {
      return k < found.offsets.size() && found.offsets[k] == offset;
    };
    ZK_FUZZ_CHECK(found.Count() == static_cast<std::size_t>(count));
    std::size_t k = 0;
    for (int i = 1; i <= count; ++i)
      for (int g = 0; g <= list->GroupCount(); ++g) {
        const std::uint32_t b = list->Start(i, g), e = list->End(i, g);
        ZK_FUZZ_CHECK(same(k, b == MatchList::kUnset ? zk::reference::kUnset : b));
        ZK_FUZZ_CHECK(same(k + 1, e == MatchList::kUnset ? zk::reference::kUnset : e));
        k += 2;
      }
    ZK_FUZZ_CHECK(k == found.offsets.size());
    if (comparable && replacement.find('$') == std::string::npos)
      ZK_FUZZ_CHECK(replaced == reference.Replace(*engineForm, found, replacement));

    const std::size_t fromByte = 1 + (size > 0 ? data[size - 1] : 0) % 64;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, fromByte}) {
      for (const bool characters : {false, true}) {
        std::vector<std::uint64_t> offsets;
        zk::PieceSearch pieces(engine, [&](const zk::PieceMatch& m) {
          for (int g = 0; g <= m.GroupCount(); ++g) {
            offsets.push_back(m.Start(g) == zk::PieceMatch::kUnset ? zk::reference::kUnset : m.Start(g));
            offsets.push_back(m.End(g) == zk::PieceMatch::kUnset ? zk::reference::kUnset : m.End(g));
          }
        }, piece);
        if (characters)
          pieces.FeedCharacters(chars);
        else
          pieces.Feed(subject);
        pieces.Finish();
        if (engine.SearchStatus().ok()) ZK_FUZZ_CHECK(offsets == found.offsets);
      }
    }
  }

  // Both overloads read the options alike.
  zk::RegexEngine other;
  other.Compile(expression, options);
  ZK_FUZZ_CHECK(other.IsCompiled() == engine.IsCompiled());

  // A match list stays readable after the engine has moved on.
  engine.Release();
  ZK_FUZZ_CHECK(!engine.IsCompiled() && engine.MatchCount() == 0);
  if (count > 0) ZK_FUZZ_CHECK(list->Text(1, 0) == slice(list->Start(1, 0), list->End(1, 0)));

  // The parts of the expression nest inside each other and inside the expression.
  {
    const std::u32string e = zk::DecodeProgramText(expression);
    const zk::Translation t = zk::TranslateExpression(e, options.extended);
    for (const zk::SyntaxNode& n : t.nodes) {
      ZK_FUZZ_CHECK(n.begin <= n.end && n.end <= e.size());
      ZK_FUZZ_CHECK(n.parent < static_cast<int>(t.nodes.size()));
      if (n.parent >= 0) ZK_FUZZ_CHECK(n.begin >= t.nodes[n.parent].begin && n.end <= t.nodes[n.parent].end);
    }
    for (int parent = -1; parent < static_cast<int>(t.nodes.size()); ++parent) {
      const std::vector<int> children = zk::SyntaxChildren(t.nodes, parent);
      for (std::size_t c = 1; c < children.size(); ++c)
        ZK_FUZZ_CHECK(t.nodes[children[c - 1]].end <= t.nodes[children[c]].begin);
    }
  }
  return 0;
}
