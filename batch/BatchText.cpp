/*
 * Turns batch failures and the end of a batch run into message text, in Chinese or English.
 * FailureText picks a sentence for each failure kind and draws on ReasonText for errno values,
 * UnfitText for a character the target encoding cannot hold, and SearchDetail for a search that
 * stopped early. CompletionText builds the closing message from the output folder and the first
 * failures, always through the one-argument FailureText, which writes Chinese.
 */
#include "batch/BatchText.h"

#include <cerrno>
#include <cstdio>

#include "batch/TextEncoding.h"
#include "core/CompileErrorText.h"
#include "core/FileAccess.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"

namespace zk {

std::string Decimal(long long n) { return std::to_string(n); }

std::string SearchDetail(int outcome, long position, MessageLanguage language) {
  const bool zh = language == MessageLanguage::kChinese;
  // The stopping place is added to every outcome except out of memory.
  const std::string where = zh ? PT("，停在第 ") + Decimal(position) + PT(" 个字符") : ", stopped at character " + Decimal(position);
  // Any value outside the four named outcomes falls to the default wording.
  switch (static_cast<EngineOutcome>(outcome)) {
    case EngineOutcome::kMatchLimit: return (zh ? PT("达到匹配次数上限") : "the match limit was reached") + where;
    case EngineOutcome::kTimeBudget: return (zh ? PT("超出搜索时间上限") : "the search ran out of time") + where;
    case EngineOutcome::kOutOfMemory: return zh ? PT("内存不足") : "out of memory";
    case EngineOutcome::kMatchTooLong:
      return (zh ? PT("一个匹配超过 64M 字符") : "a match grew longer than 64 M characters") + where;
    default: return (zh ? PT("搜索被中止") : "the search was stopped") + where;
  }
}

std::string UnfitText(const BatchFailure& f, MessageLanguage language) {
  const bool zh = language == MessageLanguage::kChinese;
  std::string what;
  // Three cases: an escaped raw byte shows as hex, so an escape of kEscapeBase + 0xA3 prints
  // "0xA3"; any other nonzero character is encoded back and quoted; zero means no character is
  // known.
  if (IsByteEscape(f.character)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(f.character - kEscapeBase));
    what = (zh ? PT("字节 ") : "byte ") + hex;
  } else if (f.character != 0) {
    const std::string c = EncodeProgramText(std::u32string(1, f.character));
    what = zh ? PT("「") + c + PT("」") : "\"" + c + "\"";
  } else {
    what = zh ? PT("字符") : "a character";
  }
  // A position of zero or less leaves out the line. The English puts the line after the character,
  // the Chinese before it.
  if (!zh)
    return what + (f.position > 0 ? " in line " + Decimal(f.position) : std::string()) + " cannot be stored in " +
           EncodingDisplayName(f.encoding);
  const std::string where = f.position > 0 ? PT("第 ") + Decimal(f.position) + PT(" 行的") : std::string();
  return where + what + PT("无法用 ") + EncodingDisplayName(f.encoding) + PT(" 保存");
}

std::string ReasonText(int error, MessageLanguage language) {
  const bool zh = language == MessageLanguage::kChinese;
  struct Words {
    int error;
    const char* zh;
    const char* en;
  };
  // Searched in order by a linear scan; kNotAFile sits beside the errno values and must not
  // collide with any of them.
  static constexpr Words kWords[] = {
      {BatchFailure::kNotAFile, "不是普通文件", "not a regular file"},
      {ENOENT, "不存在", "no such file or folder"},
      {EACCES, "没有权限", "permission denied"},
      {EPERM, "不允许这样操作", "operation not permitted"},
      {ENOSPC, "磁盘已满", "no space left on the disk"},
      {EDQUOT, "超出磁盘配额", "disk quota exceeded"},
      {ENAMETOOLONG, "名字太长", "name too long"},
      {ELOOP, "链接绕成了圈", "too many levels of links"},
      {ENOTDIR, "路径中有一段不是文件夹", "a part of the path is not a folder"},
      {EISDIR, "是文件夹", "is a folder"},
      {EROFS, "所在的文件系统只读", "read-only file system"},
      {EEXIST, "已有同名的文件", "a file of that name exists"},
      {EIO, "读写出错", "input/output error"},
      {EMFILE, "打开的文件太多", "too many open files"},
      {EFBIG, "文件太大", "file too large"},
      {EINVAL, "不是可以写入的普通文件", "not a regular file that can be written"},
  };
  for (const Words& w : kWords)
    if (w.error == error) return zh ? PT(w.zh) : std::string(w.en);
  // Only the English result uses this; an unlisted error becomes "errno N" or its Chinese
  // equivalent.
  const std::string number = "errno " + Decimal(error);
  return zh ? PT("系统错误 ") + Decimal(error) : number;
}

std::string FailureText(const BatchFailure& f) { return FailureText(f, MessageLanguage::kChinese); }

std::string FailureText(const BatchFailure& f, MessageLanguage language) {
  const std::string path = ToProgramText(PathForDisplay(f.path));
  // Computed for every kind, though only the unreadable, unwritable and no-output-folder sentences
  // use it.
  const std::string reason = ReasonText(f.error, language);
  // Only kEnglish gets English; any other language value falls through to the Chinese texts.
  if (language == MessageLanguage::kEnglish) {
    switch (f.kind) {
      case BatchFailure::kUnreadable: return "cannot read (" + reason + "), no output: " + path;
      case BatchFailure::kUnwritable: return "cannot write (" + reason + "): " + path;
      case BatchFailure::kCharacterDoesNotFit: return UnfitText(f, language) + ", not written: " + path;
      case BatchFailure::kOwnInput: return "would replace an input of this run, not written: " + path;
      case BatchFailure::kOutsideOutput: return "not in the output folder, not written: " + path;
      case BatchFailure::kInOutputFolder: return "lies in the output folder, left alone: " + path;
      case BatchFailure::kNoOutputFolder: return "cannot make the output folder (" + reason + "): " + path;
      case BatchFailure::kIncomplete:
        return "expression " + Decimal(f.expression) + " did not finish its search (" +
               SearchDetail(f.outcome, f.position, language) + "), no output: " + path;
      case BatchFailure::kBadExpression:
        return "expression " + Decimal(f.expression) + " \"" + f.source + "\" is wrong" +
               (f.position > 0 ? " at character " + Decimal(f.position) : std::string()) + ": " + f.detail;
    }
    // A kind that no case handles is shown as the bare path.
    return path;
  }
  switch (f.kind) {
    case BatchFailure::kUnreadable: return PT("无法读取（") + reason + PT("），没有输出：") + path;
    case BatchFailure::kUnwritable: return PT("无法写入（") + reason + PT("）：") + path;
    case BatchFailure::kCharacterDoesNotFit: return UnfitText(f, language) + PT("，没有写出：") + path;
    case BatchFailure::kOwnInput: return PT("会覆盖本次的输入文件，没有写出：") + path;
    case BatchFailure::kOutsideOutput: return PT("不在输出文件夹里，没有写出：") + path;
    case BatchFailure::kInOutputFolder: return PT("在输出文件夹里，没有处理：") + path;
    case BatchFailure::kNoOutputFolder: return PT("无法建立输出文件夹（") + reason + PT("）：") + path;
    case BatchFailure::kIncomplete:
      // The Chinese text takes the search detail ready-made from f.detail, while the English one
      // builds it from outcome and position.
      return PT("表达式 ") + Decimal(f.expression) + PT(" 没有搜索完（") + f.detail + PT("），没有输出：") + path;
    case BatchFailure::kBadExpression:
      // A nonzero outcome is taken as a compile error code and turned into its text; zero uses
      // f.detail as given.
      return CompileErrorNote(f.expression, f.source, f.position, f.outcome ? CompileErrorText(f.outcome) : f.detail);
  }
  return path;
}

std::string CompletionText(bool extraction, const BatchOutcome& outcome) {
  // Lines are joined with "\r\n"; the extraction flag only chooses the opening sentence.
  std::string text = PT(extraction ? "批量提取完毕！文件输出在这个文件夹 >> \r\n" : "批量替换完毕！文件输出在这个文件夹 >> \r\n") +
                     PathToProgramText(outcome.outputFolder) + PT("\r\n\r\n是否立即打开？");
  if (outcome.failures.empty()) return text;
  constexpr std::size_t kShown = 20;  // a message box must still fit on the screen
  text += PT("\r\n\r\n出了以下问题：");
  for (std::size_t i = 0; i < outcome.failures.size() && i < kShown; ++i)
    text += "\r\n" + FailureText(outcome.failures[i]);
  // With 25 failures, 20 are listed and the tail reads that 5 more exist.
  if (outcome.failures.size() > kShown)
    text += PT("\r\n……另有 ") + Decimal(static_cast<long long>(outcome.failures.size() - kShown)) + PT(" 项");
  return text;
}

}  // namespace zk
