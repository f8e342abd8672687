#include "ui/RunReport.h"

#include <QCheckBox>

#include "core/ExpressionList.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

bool Ticked(const QWidget* window, const char* name) {
  const QCheckBox* box = Control<QCheckBox>(window, name);
  return box && box->isChecked();
}

std::string Number(long n) { return std::to_string(n); }

}  // namespace

MatchOptions ReadMatchOptions(const QWidget* window) {
  MatchOptions o;
  o.ignoreCase = Ticked(window, ctl::选择框忽略大小写);
  o.multiLine = Ticked(window, ctl::选择框多行模式);
  o.singleLine = Ticked(window, ctl::选择框单行模式);
  o.extended = Ticked(window, ctl::选择框扩展模式);
  o.replaceAll = Ticked(window, ctl::选择框替换全部);
  o.correctLineBreaks = Ticked(window, ctl::选择框矫正换行);
  return o;
}

std::vector<size_t> EntryOffsets(const std::vector<std::string>& entries) {
  static const size_t kSeparator = std::string_view("<#zk#>").size();
  std::vector<size_t> offsets;
  size_t at = 0;
  for (const std::string& e : entries) {
    offsets.push_back(at);
    at += e.size() + kSeparator;
  }
  return offsets;
}

void RunProblems::Compiled(const RegexEngine& engine, int entry, size_t entryOffset, const std::string& expression) {
  const EngineStatus& s = engine.CompileStatus();
  if (s.outcome != EngineOutcome::kSyntaxError) return;
  // The character position back to a byte offset in the box's text.
  const std::u32string characters = DecodeProgramText(expression);
  const size_t before = std::min(characters.size(), static_cast<size_t>(std::max(0L, s.position - 1)));
  const size_t offset = entryOffset + EncodeProgramText(std::u32string_view(characters).substr(0, before)).size();
  syntax_.push_back({entry, offset, s.position, s.message});
}

void RunProblems::Searched(const RegexEngine& engine, int entry, bool replacing) {
  const EngineStatus& s = engine.SearchStatus();
  if (s.ok() || s.outcome == EngineOutcome::kStopped) return;
  unfinished_.push_back({entry, s.position, static_cast<int>(s.outcome), replacing});
}

std::string RunProblems::syntaxText() const {
  std::string out;
  for (const Syntax& s : syntax_) {
    if (!out.empty()) out += "\r\n";
    out += PT("第 ") + Number(s.entry + 1) + PT(" 个表达式有误（第 ") + Number(s.position) + PT(" 个字符处）：") +
           s.message;
  }
  return out;
}

std::string RunProblems::note() const {
  std::string out;
  for (const Unfinished& u : unfinished_) {
    if (!out.empty()) out += PT("；");
    const auto outcome = static_cast<EngineOutcome>(u.outcome);
    out += PT("表达式") + Number(u.entry + 1) +
           PT(outcome == EngineOutcome::kTimeBudget  ? "超时"
              : outcome == EngineOutcome::kMatchLimit ? "超出匹配上限"
                                                      : "内存不足") +
           PT("，停在第") + Number(u.position) + PT("字");
  }
  return out;
}

std::string RunProblems::details() const {
  std::string out;
  for (const Unfinished& u : unfinished_) {
    if (!out.empty()) out += "\r\n";
    const auto outcome = static_cast<EngineOutcome>(u.outcome);
    out += PT("第 ") + Number(u.entry + 1) + PT(" 个表达式");
    if (outcome == EngineOutcome::kTimeBudget)
      out += PT("搜索超过 ") + Number(static_cast<long>(Runs().searchBudget.count() / 1000)) + PT(" 秒");
    else if (outcome == EngineOutcome::kMatchLimit)
      out += PT("回溯太多，超出了正则引擎的匹配上限");
    else
      out += PT("需要的内存超出了可用内存");
    out += PT("，在文本第 ") + Number(u.position) + PT(" 个字符处中止。") +
           PT(u.replacing ? "此前的匹配已替换，其后的文本保持原样。" : "列出的是此前找到的结果，其后可能还有匹配。");
  }
  return out;
}

void RunProblems::ShowOnExpressionBox(TextBox* box) const {
  std::vector<size_t> offsets;
  for (const Syntax& s : syntax_) offsets.push_back(s.offset);
  box->setProblem(syntaxText(), offsets);
}

void RunProblems::ShowOnCaption(Label* caption, const QWidget* lastLeftButton, const QWidget* rightButton) const {
  const std::string n = note();
  if (n.empty()) {
    caption->setContentsMargins(0, 0, 0, 0);
  } else {
    const int left = lastLeftButton ? lastLeftButton->x() + lastLeftButton->width() - caption->x() : 0;
    const int right = rightButton ? caption->x() + caption->width() - rightButton->x() : 0;
    caption->setContentsMargins(std::max(0, left), 0, std::max(0, right), 0);
  }
  caption->setNote(n, details());
}

}  // namespace zk
