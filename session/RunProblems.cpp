/*
 * Collects what went wrong in a run and renders it as text. It records syntax errors, with their
 * place in the box's text, and searches that ended early. Jobs call Compiled after each compile
 * and Searched after each search. The text methods then read both lists in the order the calls
 * were made, producing a short note or longer details.
 */
#include "session/RunProblems.h"

#include <algorithm>
#include <string_view>

#include "core/CompileErrorText.h"
#include "core/ExpressionList.h"
#include "core/ProgramText.h"

namespace zk {

namespace {

std::string Number(long n) { return std::to_string(n); }

}  // namespace

// Each entry's byte offset in the joined box text, counting one separator after every entry. With
// a separator of s bytes, entries "ab" and "c" give offsets 0 and 2 + s.
std::vector<size_t> EntryOffsets(const std::vector<std::string>& entries) {
  static const size_t kSeparator = std::string_view(kExpressionSeparator).size();
  std::vector<size_t> offsets;
  size_t at = 0;
  for (const std::string& e : entries) {
    offsets.push_back(at);
    at += e.size() + kSeparator;
  }
  return offsets;
}

void RunProblems::Compiled(const EngineStatus& s, int entry, size_t entryOffset, const std::string& expression) {
  // Only syntax errors are recorded; other compile outcomes leave no entry.
  if (s.outcome != EngineOutcome::kSyntaxError) return;
  // The character position back to a byte offset in the box's text.
  const std::u32string characters = DecodeProgramText(expression);
  // The 1-based error position counts the characters before it. Position 3 keeps 2 characters, 0
  // or below keeps none, and a position past the end keeps the whole expression.
  const size_t before = std::min(characters.size(), static_cast<size_t>(std::max(0L, s.position - 1)));
  const size_t offset = entryOffset + EncodeProgramText(std::u32string_view(characters).substr(0, before)).size();
  syntax_.push_back({entry, offset, s.position, s.code, s.message});
}

void RunProblems::Searched(const EngineStatus& s, int entry, bool replacing) {
  // Success and a user stop are not listed; a stop has its own note and details.
  if (s.ok() || s.outcome == EngineOutcome::kStopped) return;
  unfinished_.push_back({entry, s.position, s.outcome, replacing});
}

// One CR LF-separated line per syntax error, giving the 1-based entry number and the character
// position.
std::string RunProblems::syntaxText() const {
  std::string out;
  for (const Syntax& s : syntax_) {
    if (!out.empty()) out += "\r\n";
    out += PT("第 ") + Number(s.entry + 1) + PT(" 个表达式有误（第 ") + Number(s.position) + PT(" 个字符处）：") +
           s.message;
  }
  return out;
}

std::vector<size_t> RunProblems::syntaxOffsets() const {
  std::vector<size_t> offsets;
  for (const Syntax& s : syntax_) offsets.push_back(s.offset);
  return offsets;
}

// Short form, joined by full-width semicolons: syntax errors first, then unfinished searches. Any
// outcome other than time budget, match limit or an over-long match is worded as out of memory.
std::string RunProblems::note() const {
  std::string out;
  for (const Syntax& s : syntax_) {
    if (!out.empty()) out += PT("；");
    out += CompileErrorNote(s.entry + 1, s.position, s.code);
  }
  for (const Unfinished& u : unfinished_) {
    if (!out.empty()) out += PT("；");
    out += PT("表达式") + Number(u.entry + 1) +
           PT(u.outcome == EngineOutcome::kTimeBudget     ? "超时"
              : u.outcome == EngineOutcome::kMatchLimit   ? "超出匹配上限"
              : u.outcome == EngineOutcome::kMatchTooLong ? "匹配过长"
                                                          : "内存不足") +
           PT("，停在第") + Number(u.position) + PT("字");
  }
  return out;
}

std::string RunProblems::details() const {
  std::string out = syntaxText();
  for (const Unfinished& u : unfinished_) {
    if (!out.empty()) out += "\r\n";
    out += PT("第 ") + Number(u.entry + 1) + PT(" 个表达式");
    if (u.outcome == EngineOutcome::kTimeBudget)
      out += PT("搜索超过 ") + Number(static_cast<long>(budget_.count() / 1000)) + PT(" 秒");
    else if (u.outcome == EngineOutcome::kMatchLimit)
      out += PT("回溯太多，超出了正则引擎的匹配上限");
    else if (u.outcome == EngineOutcome::kMatchTooLong)
      out += PT("一个匹配超过了 64M 字符的上限");
    else
      out += PT("需要的内存超出了可用内存");
    // The closing sentence depends on `replacing`: a replacement keeps its earlier replacements
    // and leaves the rest of the text unchanged, while an extraction lists only the matches found
    // before the stop.
    out += PT("，在文本第 ") + Number(u.position) + PT(" 个字符处中止。") +
           PT(u.replacing ? "此前的匹配已替换，其后的文本保持原样。" : "列出的是此前找到的结果，其后可能还有匹配。");
  }
  return out;
}

std::string RunningNote() { return PT("正在执行…"); }

std::string StoppedNote() { return PT("已停止"); }

std::string StoppedDetails(bool replacing) {
  return PT(replacing ? "按 Esc 停止了替换，替换结果仍是上一次的。" : "按 Esc 停止了提取，列出的是停止前找到的结果。");
}

}  // namespace zk
