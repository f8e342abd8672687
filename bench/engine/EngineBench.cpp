// Times RegexEngine::SearchAll over a program-text file, or writes the generated
// benchmark text. Usage:
//   zk_engine_bench generate <out.gb18030> <out.utf8> <megabytes of GB18030>
//   zk_engine_bench search <file.gb18030> <expression, UTF-8> <repetitions>
//   zk_engine_bench replace <file.gb18030> <expression, UTF-8> <replacement, UTF-8> <repetitions>
//   zk_engine_bench codec <file.gb18030> <repetitions>
//   zk_engine_bench check <file.gb18030> <file.utf8> <expression, UTF-8> <PCRE2 expression, UTF-8>
// "search" prints: matches, median seconds of SearchAll, median seconds of
// SearchAll plus handing every match text back. "replace" prints: bytes out,
// median seconds of Replace. "codec" prints median MB/s (of GB18030 bytes) of
// decoding into the engine's form and of encoding it all back, and which kernels
// did it; where those were AVX-512, the same two figures for the portable ones.
// "check" compares the match list with plain PCRE2 over the UTF-8 text and prints "same <n>" or
// where they part.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/Gb18030Bulk.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"

namespace {

// Mixed Chinese and ASCII lines: words, numbers, e-mail addresses, punctuation.
std::string GenerateUtf8(std::size_t bytes) {
  const char* chinese[] = {"正则", "表达式", "匹配", "文本", "数据", "联系", "地址", "电话", "中文", "测试",
                           "星盘", "替换", "结果", "，", "。", "：", "编码", "文件"};
  const char* words[] = {"regex", "text", "data", "value", "Zelk", "match", "line", "GB18030", "abc"};
  const char* domains[] = {"example.com", "mail.cn", "x-y.org", "test.net"};
  const char* paths[] = {"", "/", "/index.html", "/a/b?q=1&r=2", "/docs/GB18030.txt"};
  std::mt19937 random(12345);
  std::string out;
  out.reserve(bytes + 256);
  std::size_t lineLength = 0;
  while (out.size() < bytes) {
    switch (random() % 8) {
      case 0: case 1: case 2: case 3: out += chinese[random() % std::size(chinese)]; break;
      case 4: out += words[random() % std::size(words)]; out += ' '; break;
      case 5: out += std::to_string(random() % 100000); out += ' '; break;
      case 6:
        if (random() % 4 == 0) {
          out += words[random() % std::size(words)];
          out += '.';
          out += std::to_string(random() % 100);
          out += '@';
          out += domains[random() % std::size(domains)];
          out += ' ';
        } else if (random() % 3 == 0) {
          out += random() % 2 ? "https://" : "http://";
          out += domains[random() % std::size(domains)];
          out += paths[random() % std::size(paths)];
          out += ' ';
        } else {
          out += "、";
        }
        break;
      default: out += ' '; break;
    }
    if (out.size() - lineLength > 100) {
      out += '\n';
      lineLength = out.size();
    }
  }
  out += '\n';
  return out;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 5) {
    const double megabytes = std::atof(argv[4]);
    // The Chinese characters take three bytes in UTF-8 and two in GB18030.
    std::string utf8 = GenerateUtf8(static_cast<std::size_t>(megabytes * 1.245 * (1 << 20)));
    std::string gb = zk::ToProgramText(utf8);
    std::ofstream(argv[2], std::ios::binary) << gb;
    std::ofstream(argv[3], std::ios::binary) << utf8;
    std::printf("%zu %zu\n", gb.size(), utf8.size());
    return 0;
  }
  if (mode == "search" && argc == 5) {
    const std::string text = ReadFile(argv[2]);
    const int repetitions = std::max(1, std::atoi(argv[4]));
    zk::RegexEngine engine;
    engine.Compile(zk::PT(argv[3]));  // the window's default options: ignore case, multi-line
    std::vector<double> search, withTexts;
    int count = 0;
    std::size_t bytes = 0;
    for (int r = 0; r < repetitions; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      count = engine.SearchAll(text);
      auto t1 = std::chrono::steady_clock::now();
      std::string cell;
      for (int i = 1; i <= count; ++i) {
        cell.clear();
        engine.Matches()->AppendText(i, 0, cell);
        bytes += cell.size();
      }
      auto t2 = std::chrono::steady_clock::now();
      search.push_back(std::chrono::duration<double>(t1 - t0).count());
      withTexts.push_back(std::chrono::duration<double>(t2 - t0).count());
    }
    std::printf("%d %.4f %.4f\n", count, Median(search), Median(withTexts));
    return bytes == 0 && count > 0 ? 1 : 0;
  }
  if (mode == "replace" && argc == 6) {
    const std::string text = ReadFile(argv[2]);
    const std::string replacement = zk::PT(argv[4]);
    const int repetitions = std::max(1, std::atoi(argv[5]));
    zk::RegexEngine engine;
    engine.Compile(zk::PT(argv[3]));
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int r = 0; r < repetitions; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      bytes = engine.Replace(text, replacement).size();
      times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("%zu %.4f\n", bytes, Median(times));
    return 0;
  }
  if (mode == "codec" && argc == 4) {
    const std::string text = ReadFile(argv[2]);
    const int repetitions = std::max(1, std::atoi(argv[3]));
    bool same = true;
    // With the kernels this processor takes, then with the portable ones.
    const bool hasWide = zk::gb18030::UseWideVectors(true);
    for (bool wide : {true, false}) {
      if (!wide && !hasWide) break;
      zk::gb18030::UseWideVectors(wide);
      std::vector<double> decode, encode;
      for (int r = 0; r < repetitions; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        auto subject = zk::SubjectText::FromProgramText(text);
        auto t1 = std::chrono::steady_clock::now();
        const std::string back = subject->ProgramText();
        auto t2 = std::chrono::steady_clock::now();
        same = same && back == text;
        decode.push_back(text.size() / 1e6 / std::chrono::duration<double>(t1 - t0).count());
        encode.push_back(text.size() / 1e6 / std::chrono::duration<double>(t2 - t1).count());
      }
      std::printf("%s%.0f %.0f", wide ? "" : " ", Median(decode), Median(encode));
      if (wide) std::printf(" %s", hasWide ? "AVX-512" : "portable");
    }
    std::printf("%s\n", same ? "" : " ROUND-TRIP-DIFFERS");
    return same ? 0 : 1;
  }
  if (mode == "check" && argc == 6) {
    const std::string gb = ReadFile(argv[2]);
    const std::string utf8 = ReadFile(argv[3]);
    zk::RegexEngine engine;
    engine.Compile(zk::PT(argv[4]));
    const int count = engine.SearchAll(gb);
    const auto list = engine.Matches();
    int error = 0;
    PCRE2_SIZE at = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(argv[5]), PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &at, nullptr);
    if (!code) return std::printf("plain PCRE2 does not compile it\n"), 1;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(utf8.data());
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    // Character offsets from byte offsets: the text is valid UTF-8 and no match is empty.
    std::size_t byte = 0, character = 0;
    auto characterAt = [&](std::size_t to) {
      for (; byte < to; ++byte) character += (static_cast<unsigned char>(utf8[byte]) & 0xC0) != 0x80;
      return static_cast<std::uint32_t>(character);
    };
    int n = 0;
    PCRE2_SIZE start = 0;
    // The text is checked as UTF-8 once, not on every call.
    for (uint32_t check = 0; pcre2_match(code, subject, utf8.size(), start, check, data, nullptr) >= 0;
         check = PCRE2_NO_UTF_CHECK) {
      ++n;
      const std::uint32_t b = characterAt(ov[0]), e = characterAt(ov[1]);
      if (n > count || list->Start(n, 0) != b || list->End(n, 0) != e) {
        std::printf("DIFFER at match %d: PCRE2 [%u, %u), ours [%u, %u)\n", n, b, e, list->Start(n, 0),
                    list->End(n, 0));
        return 1;
      }
      start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    if (n != count) return std::printf("DIFFER: PCRE2 %d matches, ours %d\n", n, count), 1;
    std::printf("same %d\n", n);
    return 0;
  }
  std::fprintf(stderr,
               "usage: %s generate <out.gb18030> <out.utf8> <MB> | search <file> <expression> <reps>"
               " | replace <file> <expression> <replacement> <reps> | codec <file> <reps>"
               " | check <file.gb18030> <file.utf8> <expression> <PCRE2 expression>\n",
               argv[0]);
  return 2;
}
