// Where the matches of a run lie in the searched text, without the text: what the
// window needs to colour them and to select a row's match, at 8 bytes a group.
#pragma once

#include <cstdint>
#include <vector>

#include "core/PieceSearch.h"

namespace zk {

class MatchOffsets {
 public:
  static constexpr std::uint32_t kUnset = 0xFFFFFFFFu;

  explicit MatchOffsets(int groups) : groups_(groups) {}

  int Count() const { return static_cast<int>(offsets_.size() / Stride()); }
  int GroupCount() const { return groups_; }
  // Character offsets [Start, End) of group g of match k (from 1); kUnset when it took no part.
  std::uint32_t Start(int k, int g) const { return At(k, g, 0); }
  std::uint32_t End(int k, int g) const { return At(k, g, 1); }
  // Once a match lies beyond what 32 bits count, the list holds nothing: such a text is
  // never shown whole, so there is nothing to mark.
  void Add(const PieceMatch& match) {
    if (!usable_) return;
    for (int g = 0; g <= groups_; ++g) {
      const std::uint64_t b = match.Start(g), e = match.End(g);
      if (b != PieceMatch::kUnset && e >= kUnset) {
        usable_ = false;
        std::vector<std::uint32_t>().swap(offsets_);
        return;
      }
      offsets_.push_back(b == PieceMatch::kUnset ? kUnset : static_cast<std::uint32_t>(b));
      offsets_.push_back(b == PieceMatch::kUnset ? kUnset : static_cast<std::uint32_t>(e));
    }
  }

 private:
  std::size_t Stride() const { return 2 * static_cast<std::size_t>(groups_ + 1); }
  std::uint32_t At(int k, int g, int end) const {
    if (k < 1 || k > Count() || g < 0 || g > groups_) return kUnset;
    return offsets_[(static_cast<std::size_t>(k) - 1) * Stride() + 2 * static_cast<std::size_t>(g) + end];
  }
  int groups_;
  bool usable_ = true;
  std::vector<std::uint32_t> offsets_;
};

}  // namespace zk
