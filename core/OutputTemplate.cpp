#include "core/OutputTemplate.h"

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

std::string RenderTemplate(const std::string& outputTemplate, const std::vector<std::string>& cells) {
  std::string out;
  std::string scratch;
  RenderTemplateTo(outputTemplate, static_cast<int>(cells.size()),
                   [&cells](int c) { return std::string_view(cells[c]); }, out, scratch);
  return out;
}

}  // namespace zk
