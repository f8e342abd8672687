#include "core/OutputTemplate.h"

#include <algorithm>
#include <cstdio>

namespace zk {

namespace {

// Replaces every occurrence of ref in s, scanning left to right; text put in
// is not searched again in this step. Returns false when ref does not occur.
bool ReplaceAll(std::string& s, std::string_view ref, std::string_view by, std::string& scratch) {
  size_t at = s.find(ref);
  if (at == std::string::npos) return false;
  scratch.clear();
  size_t from = 0;
  while (at != std::string::npos) {
    scratch.append(s, from, at - from);
    scratch.append(by);
    from = at + ref.size();
    at = s.find(ref, from);
  }
  scratch.append(s, from, std::string::npos);
  s.swap(scratch);
  return true;
}

}  // namespace

void RenderTemplateTo(std::string_view outputTemplate, int columns,
                      const std::function<std::string_view(int)>& cell, std::string& out, std::string& scratch) {
  std::string s(outputTemplate);
  ReplaceAll(s, "##", "#-1", scratch);
  // From the highest column down, so that "#12" means sub-text 12 whenever that column exists.
  char ref[16];
  for (int c = columns; c >= 1; --c) {
    const int n = std::snprintf(ref, sizeof ref, "#%d", c - 2);
    ReplaceAll(s, std::string_view(ref, n), cell(c - 1), scratch);
  }
  out.append(s);
}

RowTemplate::RowTemplate(std::string_view outputTemplate, int columns)
    : template_(outputTemplate), columns_(std::max(columns, 0)) {
  const std::string_view t = template_;
  auto literal = [this](std::size_t from, std::size_t size) {
    if (!pieces_.empty() && pieces_.back().column < 0 && pieces_.back().from + pieces_.back().size == from)
      pieces_.back().size += size;
    else
      pieces_.push_back({-1, from, size});
  };
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] != '#') {
      const std::size_t next = std::min(t.find('#', i), t.size());
      literal(i, next - i);
      i = next;
      continue;
    }
    // "##" reads as "#-1" (without columns, AppendRow takes the long way).
    const bool hashes = t.substr(i, 2) == "##";
    if (hashes || t.substr(i + 1, 2) == "-1") {
      pieces_.push_back({0, 0, 0});
      i += hashes ? 2 : 3;
      continue;
    }
    // The longest number after "#" that names a sub-text column; "0" only by itself.
    std::size_t length = 0, k = 0;
    long long value = 0;
    while (i + 1 + k < t.size() && k < 10 && t[i + 1 + k] >= '0' && t[i + 1 + k] <= '9') {
      value = value * 10 + (t[i + 1 + k] - '0');
      ++k;
      if (value <= columns_ - 2) length = k;
      if (t[i + 1] == '0') break;
    }
    if (length > 0) {
      long long number = 0;
      for (std::size_t d = 0; d < length; ++d) number = number * 10 + (t[i + 1 + d] - '0');
      const int column = static_cast<int>(number) + 1;
      // Right after "#1", a higher reference whose cell begins with digits makes "#1..",
      // which its own, later step would take.
      if (!pieces_.empty() && pieces_.back().column >= 2 && column > pieces_.back().column) whole_ = true;
      pieces_.push_back({column, 0, 0});
      i += 1 + length;
    } else {
      // "#-" with a cell that begins with "1" after it would read as "#-1" in the row-number step.
      if (t.substr(i + 1, 1) == "-") whole_ = true;
      literal(i, 1);
      ++i;
    }
  }
}

void RowTemplate::AppendRow(const std::function<void(int, std::string&)>& appendCell, std::string& out) {
  const std::size_t at = out.size();
  bool plain = columns_ >= 1 && !whole_;
  for (const Piece& p : pieces_) {
    if (!plain) break;
    if (p.column < 0) {
      out.append(template_, p.from, p.size);
    } else {
      const std::size_t cell = out.size();
      appendCell(p.column, out);
      plain = out.find('#', cell) == std::string::npos;
    }
  }
  if (plain) return;
  out.resize(at);
  cells_.resize(static_cast<std::size_t>(columns_));
  for (int c = 0; c < columns_; ++c) {
    cells_[c].clear();
    appendCell(c, cells_[c]);
  }
  RenderTemplateTo(template_, columns_, [this](int c) { return std::string_view(cells_[c]); }, out, scratch_);
}

std::string RenderTemplate(const std::string& outputTemplate, const std::vector<std::string>& cells) {
  std::string out;
  std::string scratch;
  RenderTemplateTo(outputTemplate, static_cast<int>(cells.size()),
                   [&cells](int c) { return std::string_view(cells[c]); }, out, scratch);
  return out;
}

}  // namespace zk
