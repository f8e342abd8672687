/*
 * Lists the input files of a batch run from a folder through a filter, in one of two dialects, and
 * walks a folder tree. FilesOf reads each folder once into entries carrying a case-folded name,
 * which both sorting and matching use. The plain dialect splits the filter at "|" and matches each
 * piece with WildcardMatches; the Ctrl dialect takes all files, a folded suffix, or a regex built
 * by WildcardToPattern. CharLength keeps multi-byte characters whole wherever a filter is split or
 * escaped, so a later byte that equals "|" or "\" is never acted on.
 */
#include "batch/FolderListing.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "core/FileAccess.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"

namespace zk {
namespace fs = std::filesystem;

namespace {

// Bytes of the character at text[i]: a byte in 0x81..0xFE leads a two- or four-byte
// character, whose later bytes may look like "|", "\" or "[" and must stay with it.
std::size_t CharLength(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  // Bytes below 0x81, 0xFF, and a lead byte at the very end each count as one byte.
  if (b < 0x81 || b == 0xFF || i + 1 >= text.size()) return 1;
  const auto b2 = static_cast<unsigned char>(text[i + 1]);
  // A digit as second byte marks the four-byte form, e.g. 0x81 0x30 0x81 0x30; with fewer than
  // four bytes left it counts as one.
  if (b2 >= 0x30 && b2 <= 0x39) return i + 3 < text.size() ? 4 : 1;
  return 2;
}

// Letter case as a file system that ignores it would see it, for the scripts file names use.
char32_t Fold(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c < 0xC0) return c;
  // Latin-1 capitals except the multiplication sign 0xD7, Greek capitals, the basic Cyrillic
  // capitals and fullwidth A to Z all lie 32 below their small forms, e.g. 0x410 folds to 0x430.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F) ||
      (c >= 0xFF21 && c <= 0xFF3A))
    return c + 32;
  // These Cyrillic capitals fold 80 up, 0x400 to 0x450.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

std::u32string Folded(std::string_view programText) {
  std::u32string s = DecodeProgramText(programText);
  for (char32_t& c : s) c = Fold(c);
  return s;
}

struct Entry {
  fs::path path;
  std::string name;       // program text
  std::u32string folded;  // for matching and order
};

// The files directly inside folder (links to files count), in case-insensitive name order.
std::vector<Entry> FilesOf(const fs::path& folder, const std::function<void()>& pump) {
  std::vector<Entry> files;
  std::error_code ec;
  // The first iteration error ends the loop, leaving whatever was gathered so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // With an error code given, an entry whose type cannot be read counts as not a regular file.
    std::error_code typeError;
    // A writer's new file is never an input, even while its writer lives.
    if (it->is_regular_file(typeError) && !IsWriteTemporaryName(it->path().filename().string())) {
      Entry e{it->path(), PathToProgramText(it->path().filename()), {}};
      e.folded = Folded(e.name);
      files.push_back(std::move(e));
    }
    // Called for every entry, skipped ones included.
    if (pump) pump();
  }
  std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
    // Names that fold alike, such as "A.txt" and "a.txt", are ordered by their raw bytes so the
    // order stays fixed.
    return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
  });
  return files;
}

// "*" any run of characters, "?" exactly one; both sides folded.
bool WildcardMatches(std::u32string_view pattern, std::u32string_view name) {
  // starP holds the last "*" seen and starN the name position it currently covers; npos means no
  // star yet, so a mismatch fails at once.
  std::size_t p = 0, n = 0, starP = std::u32string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u32string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  // Trailing stars match nothing, so "a*" matches "a"; an empty pattern matches only an empty
  // name.
  return p == pattern.size();
}

std::vector<std::string> SplitAtBars(const std::string& filter) {
  // Starts with one empty part, so "a||b" yields an empty middle pattern, which matches no file
  // name.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < filter.size();) {
    const std::size_t len = CharLength(filter, i);
    // Only a single-byte "|" splits; the same byte inside a double-byte character stays with it.
    if (len == 1 && filter[i] == '|') {
      parts.emplace_back();
    } else {
      parts.back().append(filter, i, len);
    }
    i += len;
  }
  return parts;
}

std::vector<fs::path> Paths(std::vector<Entry>&& entries) {
  std::vector<fs::path> list;
  list.reserve(entries.size());
  // Consumes the entries: their paths are moved out.
  for (Entry& e : entries) list.push_back(std::move(e.path));
  return list;
}

}  // namespace

std::vector<fs::path> ListFolderFiles(const fs::path& folder, const std::string& filter,
                                      const std::function<void()>& pump) {
  const std::vector<Entry> files = FilesOf(folder, pump);
  std::vector<fs::path> list;
  // An empty filter lists every file.
  for (const std::string& pattern : SplitAtBars(filter.empty() ? "*.*" : filter)) {
    // "*.*" is taken as every name, including names without a dot, which WildcardMatches would
    // refuse.
    const bool every = pattern == "*.*";
    const std::u32string folded = Folded(pattern);
    // Each pattern adds its own matches in turn, so a file two patterns match is listed once per
    // pattern.
    for (const Entry& e : files)
      if (every || WildcardMatches(folded, e.folded)) list.push_back(e.path);
  }
  return list;
}

std::vector<fs::path> ListFolderFilesByComponent(const fs::path& folder, const std::string& filter,
                                                 const std::function<void()>& pump) {
  std::vector<Entry> files = FilesOf(folder, pump);
  const std::string f = filter.empty() ? "*" : filter;
  // These forms take every file with no matching at all.
  if (f == "*" || f == "*.*") return Paths(std::move(files));

  std::vector<Entry> accepted;
  // "*." followed by no other star is a plain folded suffix test, so "*.txt" accepts "A.TXT"; a
  // "?" there is compared as itself.
  if (f.size() >= 2 && f.compare(0, 2, "*.") == 0 && f.find('*', 1) == std::string::npos) {
    const std::u32string suffix = Folded(std::string_view(f).substr(1));
    for (Entry& e : files)
      if (e.folded.size() >= suffix.size() &&
          e.folded.compare(e.folded.size() - suffix.size(), suffix.size(), suffix) == 0)
        accepted.push_back(std::move(e));
    return Paths(std::move(accepted));
  }

  RegexEngine engine;
  // Ignoring case and unanchored: a name is accepted when any part of it matches, so "a*" accepts
  // every name containing "a".
  engine.Compile(WildcardToPattern(f), /*ignoreCase=*/true, /*multiLine=*/true, /*replaceAll=*/true,
                 /*singleLine=*/false, /*extended=*/false);
  // A filter that does not compile lists nothing.
  if (!engine.IsCompiled()) return {};
  for (Entry& e : files)
    if (engine.SearchAll(e.name) > 0) accepted.push_back(std::move(e));
  return Paths(std::move(accepted));
}

std::vector<fs::path> ListFolderTree(const fs::path& folder, const std::string& filter, bool ctrlDialect,
                                     bool recursive, const std::function<bool(const fs::path&)>& skipFolder,
                                     std::vector<UnreadableFolder>& unreadable) {
  std::vector<fs::path> list;
  // An explicit stack of folders instead of recursion.
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path current = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    // Opening the folder here tests whether it can be read; the listing functions open it again
    // for files, and this iterator is kept to find subfolders.
    fs::directory_iterator it(current, ec);
    if (ec) {
      unreadable.push_back({current, ec.value()});
      continue;
    }
    std::vector<fs::path> files =
        ctrlDialect ? ListFolderFilesByComponent(current, filter) : ListFolderFiles(current, filter);
    list.insert(list.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    if (!recursive) continue;
    std::vector<fs::path> subfolders;
    // An error midway ends the scan of this folder quietly; subfolders found so far are still
    // entered.
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      std::error_code typeError;
      // Links to folders are not followed: they could lead back up or out of the tree.
      if (it->is_directory(typeError) && !it->is_symlink(typeError) && !(skipFolder && skipFolder(it->path())))
        subfolders.push_back(it->path());
    }
    std::sort(subfolders.begin(), subfolders.end(), [](const fs::path& a, const fs::path& b) {
      // Folded names only, with no tie-break.
      return Folded(PathToProgramText(a.filename())) < Folded(PathToProgramText(b.filename()));
    });
    // Depth first, in name order: pushed last to first.
    pending.insert(pending.end(), std::make_move_iterator(subfolders.rbegin()),
                   std::make_move_iterator(subfolders.rend()));
  }
  return list;
}

std::string WildcardToPattern(const std::string& wildcard) {
  // Every regex special character the conversion must keep literal, each given a backslash.
  static constexpr std::string_view kEscaped = "\\^$+.{}[]=()-\"";
  std::string out;
  out.reserve(wildcard.size() * 2);
  for (std::size_t i = 0; i < wildcard.size();) {
    const std::size_t len = CharLength(wildcard, i);
    const char c = wildcard[i];
    if (len > 1) {
      // A multi-byte character is copied whole, so a later byte equal to "\" or "[" is not
      // escaped.
      out.append(wildcard, i, len);
    } else if (c == '*') {
      out += ".*";
    } else if (c == '?') {
      // ".?" matches zero or one character, unlike the plain dialect's exactly one; "a?.txt"
      // becomes "a.?\.txt".
      out += ".?";
    } else {
      if (kEscaped.find(c) != std::string_view::npos) out.push_back('\\');
      out.push_back(c);
    }
    i += len;
  }
  return out;
}

std::string DirectoryOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // No slash gives an empty directory, and "/x" gives an empty one too.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileNameOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // No slash gives the whole path; a trailing slash gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zk
