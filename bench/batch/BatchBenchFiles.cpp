// Writes the batch benchmark's files: COUNT files of about MB megabytes of mixed Chinese and
// ASCII text in UTF-8 (lines with dates, numbers, e-mail addresses and runs of Chinese
// characters), and the same files in GB18030. Usage:
//   zk_batch_bench_files <utf8 folder> <gb18030 folder> <count> <megabytes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "batch/TextEncoding.h"

namespace {

// Writes exactly three bytes, so it holds only for c from U+0800 to U+FFFF; the one caller keeps
// to that. For example, U+4E00 gives 0xE4 (0xE0 | 4), 0xB8 (0x80 | 0x38) and 0x80.
void AppendUtf8(char32_t c, std::string& out) {
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

std::string Generate(std::size_t bytes, unsigned seed) {
  const char* words[] = {"regex", "text", "data", "value", "Zelk", "match", "line", "GB18030", "abc", "order"};
  const char* domains[] = {"example.com", "mail.cn", "x-y.org", "test.net"};
  const char* punctuation[] = {"，", "。", "：", "、", "；"};
  std::mt19937 random(seed);
  std::string out;
  out.reserve(bytes + 256);
  std::size_t lineStart = 0;
  // The loop stops only once the text reaches `bytes`, so it can run past by the last piece, a
  // newline and the closing newline; the 256 extra reserved bytes cover that.
  while (out.size() < bytes) {
    // Values 0 to 3 make a Chinese run, so four draws in ten are Chinese; 8 and 9 fall to the
    // default and add a space.
    switch (random() % 10) {
      case 0: case 1: case 2: case 3: {  // a run of common Chinese characters
        const int n = 2 + static_cast<int>(random() % 10);
        // From U+4E00 to U+5DFF, all three-byte forms in UTF-8; a run is 2 to 11 characters.
        for (int k = 0; k < n; ++k) AppendUtf8(0x4E00 + random() % 0x1000, out);
        break;
      }
      case 4: out += words[random() % std::size(words)]; out += ' '; break;
      case 5: out += std::to_string(random() % 1000000); out += ' '; break;
      case 6: {
        char date[16];
        // The year runs from 1990 to 2029 and the day only to 28, so every date exists in every
        // month; "YYYY-MM-DD" is 10 characters and fits in 16.
        std::snprintf(date, sizeof date, "%04u-%02u-%02u", 1990 + static_cast<unsigned>(random() % 40),
                      1 + static_cast<unsigned>(random() % 12), 1 + static_cast<unsigned>(random() % 28));
        out += date;
        out += ' ';
        break;
      }
      case 7:
        if (random() % 3 == 0) {
          out += words[random() % std::size(words)];
          out += '.';
          out += std::to_string(random() % 100);
          out += '@';
          out += domains[random() % std::size(domains)];
          out += ' ';
        } else {
          out += punctuation[random() % std::size(punctuation)];
        }
        break;
      default: out += ' '; break;
    }
    // A break comes once a line passes 100 bytes, so a line can reach that plus one piece: an
    // 11-character run adds 33 bytes.
    if (out.size() - lineStart > 100) {
      out += '\n';
      lineStart = out.size();
    }
  }
  out += '\n';
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <utf8 folder> <gb18030 folder> <count> <megabytes>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path utf8Folder = argv[1], gbFolder = argv[2];
  std::filesystem::create_directories(utf8Folder);
  std::filesystem::create_directories(gbFolder);
  const int count = std::atoi(argv[3]);
  // Megabytes are decimal: an argument of 1.5 gives 1,500,000 bytes.
  const auto bytes = static_cast<std::size_t>(std::atof(argv[4]) * 1e6);
  for (int i = 0; i < count; ++i) {
    char name[32];
    // Two digits give f00 to f99; a count above 99 gives three-digit names.
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    // Seeding with 1000 + i makes every file different, while another run writes the same files
    // again.
    const std::string utf8 = Generate(bytes, 1000 + static_cast<unsigned>(i));
    std::ofstream(utf8Folder / name, std::ios::binary) << utf8;
    // The GB18030 file is the same text converted, under the same name, so the two folders pair
    // file by file.
    std::ofstream(gbFolder / name, std::ios::binary) << zk::ConvertCharset(utf8, "UTF-8", "GB18030");
  }
  return 0;
}
