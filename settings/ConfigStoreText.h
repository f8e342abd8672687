// Private to the settings store's sources: the pieces of text handling they share.
#pragma once

#include <string>
#include <string_view>

namespace zk::config {

constexpr std::string_view kCrLf = "\r\n";

inline std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  for (size_t i = text.find(from); i != std::string::npos; i = text.find(from, i + to.size())) {
    text.replace(i, from.size(), to);
  }
  return text;
}

}  // namespace zk::config
