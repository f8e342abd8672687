/*
 * Turns the regex engine's compile error codes into Chinese sentences, and builds the note that
 * names a malformed expression. Find runs a binary search over kTexts, which is kept sorted by
 * code, and HasCompileErrorChinese and CompileErrorChinese both use it. CompileErrorChinese
 * returns UTF-8 and falls back to a general sentence holding the code for one that is not in the
 * table. CompileErrorText passes that sentence through ToProgramText. CompileErrorNote joins the
 * expression's number, its text, the position and a reason, each fixed piece going through PT.
 */
#include "core/CompileErrorText.h"

// PCRE2 needs the code unit width defined before pcre2.h is included. The value 32 selects the
// 32-bit names, matching the char32_t subjects used elsewhere in the engine.
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>
#include <iterator>

#include "core/ProgramText.h"

namespace zk {
namespace {

// One table row: an engine error code and its UTF-8 sentence. `text` points at a string literal,
// so it stays valid for the whole program.
struct Entry {
  int code;
  const char* text;
};

// Sorted by code. Internal errors and options this program never sets still get words:
// a newer engine may reach them where this one did not.
constexpr Entry kTexts[] = {
    {PCRE2_ERROR_END_BACKSLASH, "表达式以 \\ 结尾，后面缺少被转义的字符"},
    {PCRE2_ERROR_END_BACKSLASH_C, "表达式以 \\c 结尾，后面缺少控制字符"},
    {PCRE2_ERROR_UNKNOWN_ESCAPE, "\\ 后面是无法识别的字符"},
    {PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER, "{} 量词里的数字前大后小"},
    {PCRE2_ERROR_QUANTIFIER_TOO_BIG, "{} 量词里的数字太大"},
    {PCRE2_ERROR_MISSING_SQUARE_BRACKET, "字符集缺少结尾的 ]"},
    {PCRE2_ERROR_ESCAPE_INVALID_IN_CLASS, "字符集里不能使用这个转义序列"},
    {PCRE2_ERROR_CLASS_RANGE_ORDER, "字符集里的范围前大后小"},
    {PCRE2_ERROR_QUANTIFIER_INVALID, "量词前面没有可以重复的内容"},
    {PCRE2_ERROR_INTERNAL_UNEXPECTED_REPEAT, "引擎内部错误：意外的重复"},
    {PCRE2_ERROR_INVALID_AFTER_PARENS_QUERY, "(? 或 (?- 后面是无法识别的字符"},
    {PCRE2_ERROR_POSIX_CLASS_NOT_IN_CLASS, "POSIX 命名字符类只能写在字符集 [] 里面"},
    {PCRE2_ERROR_POSIX_NO_SUPPORT_COLLATING, "不支持 POSIX 排序元素"},
    {PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS, "缺少右括号 )"},
    {PCRE2_ERROR_BAD_SUBPATTERN_REFERENCE, "引用了不存在的分组"},
    {PCRE2_ERROR_NULL_PATTERN, "没有给出表达式"},
    {PCRE2_ERROR_BAD_OPTIONS, "编译选项里有无法识别的位"},
    {PCRE2_ERROR_MISSING_COMMENT_CLOSING, "注释 (?# 缺少结尾的 )"},
    {PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP, "括号嵌套太深"},
    {PCRE2_ERROR_PATTERN_TOO_LARGE, "表达式太大"},
    {PCRE2_ERROR_HEAP_FAILED, "内存不足，无法编译表达式"},
    {PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS, "多出一个右括号 )，没有与之配对的左括号"},
    {PCRE2_ERROR_INTERNAL_CODE_OVERFLOW, "引擎内部错误：编译结果溢出"},
    {PCRE2_ERROR_MISSING_CONDITION_CLOSING, "条件分组的条件缺少右括号 )"},
    {PCRE2_ERROR_LOOKBEHIND_NOT_FIXED_LENGTH, "逆序环视（后行断言）的长度不固定"},
    {PCRE2_ERROR_ZERO_RELATIVE_REFERENCE, "相对分组引用不能为 0"},
    {PCRE2_ERROR_TOO_MANY_CONDITION_BRANCHES, "条件分组里的分支多于两个"},
    {PCRE2_ERROR_CONDITION_ASSERTION_EXPECTED, "(?( 或 (?(?C) 后面应当是一个断言"},
    {PCRE2_ERROR_BAD_RELATIVE_REFERENCE, "(?+ 或 (?- 后面应当是数字"},
    {PCRE2_ERROR_UNKNOWN_POSIX_CLASS, "未知的 POSIX 字符类名称"},
    {PCRE2_ERROR_INTERNAL_STUDY_ERROR, "引擎内部错误：分析表达式时出错"},
    {PCRE2_ERROR_UNICODE_NOT_SUPPORTED, "这个版本的引擎不支持 Unicode"},
    {PCRE2_ERROR_PARENTHESES_STACK_CHECK, "括号嵌套太深（栈空间不足）"},
    {PCRE2_ERROR_CODE_POINT_TOO_BIG, "\\x{} 或 \\o{} 里的字符编码太大"},
    {PCRE2_ERROR_LOOKBEHIND_TOO_COMPLICATED, "逆序环视（后行断言）太复杂"},
    {PCRE2_ERROR_LOOKBEHIND_INVALID_BACKSLASH_C, "UTF 模式下逆序环视里不能使用 \\C"},
    {PCRE2_ERROR_UNSUPPORTED_ESCAPE_SEQUENCE, "不支持 \\F、\\L、\\l、\\N{名称}、\\U 或 \\u"},
    {PCRE2_ERROR_CALLOUT_NUMBER_TOO_BIG, "(?C 后面的数字大于 255"},
    {PCRE2_ERROR_MISSING_CALLOUT_CLOSING, "(?C 缺少结尾的 )"},
    {PCRE2_ERROR_ESCAPE_INVALID_IN_VERB, "(*动词) 的名称里有无效的转义序列"},
    {PCRE2_ERROR_UNRECOGNIZED_AFTER_QUERY_P, "(?P 后面是无法识别的字符"},
    {PCRE2_ERROR_MISSING_NAME_TERMINATOR, "分组名称有语法错误（可能缺少结尾符号）"},
    {PCRE2_ERROR_DUPLICATE_SUBPATTERN_NAME, "两个命名分组用了同一个名称"},
    {PCRE2_ERROR_INVALID_SUBPATTERN_NAME, "分组名称不能以数字开头"},
    {PCRE2_ERROR_UNICODE_PROPERTIES_UNAVAILABLE, "这个版本的引擎不支持 \\P、\\p 或 \\X"},
    {PCRE2_ERROR_MALFORMED_UNICODE_PROPERTY, "\\P 或 \\p 的写法有误"},
    {PCRE2_ERROR_UNKNOWN_UNICODE_PROPERTY, "\\P 或 \\p 后面是未知的 Unicode 属性"},
    {PCRE2_ERROR_SUBPATTERN_NAME_TOO_LONG, "分组名称太长（最多 32 个字符）"},
    {PCRE2_ERROR_TOO_MANY_NAMED_SUBPATTERNS, "命名分组太多（最多 10000 个）"},
    {PCRE2_ERROR_CLASS_INVALID_RANGE, "字符集里的范围无效"},
    {PCRE2_ERROR_OCTAL_BYTE_TOO_BIG, "非 UTF 模式下八进制值不能大于 \\377"},
    {PCRE2_ERROR_INTERNAL_OVERRAN_WORKSPACE, "引擎内部错误：编译工作区溢出"},
    {PCRE2_ERROR_INTERNAL_MISSING_SUBPATTERN, "引擎内部错误：找不到已检查过的被引用分组"},
    {PCRE2_ERROR_DEFINE_TOO_MANY_BRANCHES, "DEFINE 分组里只能有一个分支"},
    {PCRE2_ERROR_BACKSLASH_O_MISSING_BRACE, "\\o 后面缺少左花括号 {"},
    {PCRE2_ERROR_INTERNAL_UNKNOWN_NEWLINE, "引擎内部错误：未知的换行设置"},
    {PCRE2_ERROR_BACKSLASH_G_SYNTAX, "\\g 后面应当是用花括号、尖括号或引号括起的名称或编号，或者一个数字"},
    {PCRE2_ERROR_PARENS_QUERY_R_MISSING_CLOSING, "(?R（递归调用整个表达式）后面必须紧跟右括号 )"},
    {PCRE2_ERROR_VERB_ARGUMENT_NOT_ALLOWED, "已经废弃的错误（不应出现）"},
    {PCRE2_ERROR_VERB_UNKNOWN, "(*动词) 无法识别或写法有误"},
    {PCRE2_ERROR_SUBPATTERN_NUMBER_TOO_BIG, "分组编号太大"},
    {PCRE2_ERROR_SUBPATTERN_NAME_EXPECTED, "这里应当是分组名称"},
    {PCRE2_ERROR_INTERNAL_PARSED_OVERFLOW, "引擎内部错误：解析结果溢出"},
    {PCRE2_ERROR_INVALID_OCTAL, "\\o{} 里有不是八进制数字的字符（可能缺少右花括号）"},
    {PCRE2_ERROR_SUBPATTERN_NAMES_MISMATCH, "同一编号的分组不能有不同的名称"},
    {PCRE2_ERROR_MARK_MISSING_ARGUMENT, "(*MARK) 必须带一个名称"},
    {PCRE2_ERROR_INVALID_HEXADECIMAL, "\\x{} 里有不是十六进制数字的字符（可能缺少右花括号）"},
    {PCRE2_ERROR_BACKSLASH_C_SYNTAX, "\\c 后面必须是可打印的 ASCII 字符"},
    {PCRE2_ERROR_BACKSLASH_K_SYNTAX, "\\k 后面应当是用花括号、尖括号或引号括起的名称"},
    {PCRE2_ERROR_INTERNAL_BAD_CODE_LOOKBEHINDS, "引擎内部错误：检查逆序环视时遇到未知代码"},
    {PCRE2_ERROR_BACKSLASH_N_IN_CLASS, "字符集里不能使用 \\N"},
    {PCRE2_ERROR_CALLOUT_STRING_TOO_LONG, "标注（callout）字符串太长"},
    {PCRE2_ERROR_UNICODE_DISALLOWED_CODE_POINT, "不允许使用代理区的字符编码（0xD800 到 0xDFFF）"},
    {PCRE2_ERROR_UTF_IS_DISABLED, "程序禁止了 UTF 模式"},
    {PCRE2_ERROR_UCP_IS_DISABLED, "程序禁止了 UCP 模式"},
    {PCRE2_ERROR_VERB_NAME_TOO_LONG, "(*MARK)、(*PRUNE)、(*SKIP) 或 (*THEN) 的名称太长"},
    {PCRE2_ERROR_BACKSLASH_U_CODE_POINT_TOO_BIG, "\\u.... 里的字符编码太大"},
    {PCRE2_ERROR_MISSING_OCTAL_OR_HEX_DIGITS, "\\x{}、\\o{} 或 \\N{U+} 里缺少数字"},
    {PCRE2_ERROR_VERSION_CONDITION_SYNTAX, "(?(VERSION 条件有语法错误或数字太大"},
    {PCRE2_ERROR_INTERNAL_BAD_CODE_AUTO_POSSESS, "引擎内部错误：自动占有化时遇到未知代码"},
    {PCRE2_ERROR_CALLOUT_NO_STRING_DELIMITER, "带字符串参数的标注（callout）缺少结尾的定界符"},
    {PCRE2_ERROR_CALLOUT_BAD_STRING_DELIMITER, "(?C 后面是无法识别的字符串定界符"},
    {PCRE2_ERROR_BACKSLASH_C_CALLER_DISABLED, "程序禁止了 \\C"},
    {PCRE2_ERROR_QUERY_BARJX_NEST_TOO_DEEP, "(?|、(?J: 或 (?x: 括号嵌套太深"},
    {PCRE2_ERROR_BACKSLASH_C_LIBRARY_DISABLED, "这个引擎库禁止了 \\C"},
    {PCRE2_ERROR_PATTERN_TOO_COMPLICATED, "表达式太复杂"},
    {PCRE2_ERROR_LOOKBEHIND_TOO_LONG, "逆序环视（后行断言）太长"},
    {PCRE2_ERROR_PATTERN_STRING_TOO_LONG, "表达式超过了程序允许的长度"},
    {PCRE2_ERROR_INTERNAL_BAD_CODE, "引擎内部错误：解析结果里有未知代码"},
    {PCRE2_ERROR_INTERNAL_BAD_CODE_IN_SKIP, "引擎内部错误：跳过解析结果时遇到无效的代码值"},
    {191, "UTF-16 模式下不允许使用允许代理区转义的选项"},  // no name in the header
    {PCRE2_ERROR_BAD_LITERAL_OPTIONS, "按字面匹配时不能使用这些选项"},
    {PCRE2_ERROR_SUPPORTED_ONLY_IN_UNICODE, "\\N{U+dddd} 只能在 Unicode（UTF）模式下使用"},
    {PCRE2_ERROR_INVALID_HYPHEN_IN_OPTIONS, "选项设置里的连字符 - 位置不对"},
    {PCRE2_ERROR_ALPHA_ASSERTION_UNKNOWN, "(*字母断言) 无法识别"},
    {PCRE2_ERROR_SCRIPT_RUN_NOT_AVAILABLE, "这个版本的引擎不支持 Unicode，因而不支持文字连续（script run）"},
    {PCRE2_ERROR_TOO_MANY_CAPTURES, "捕获分组太多（最多 65535 个）"},
    {PCRE2_ERROR_CONDITION_ATOMIC_ASSERTION_EXPECTED, "(?( 或 (?(?C) 后面应当是一个原子断言"},
    {PCRE2_ERROR_BACKSLASH_K_IN_LOOKAROUND, "环视里不能使用 \\K"},
};

// std::lower_bound gives correct answers only while kTexts is in ascending code order. It returns
// the first row whose code is not below `code`, and that row counts only if its code is equal;
// otherwise the result is nullptr. A code below the first row, above the last row, or in a gap
// between rows gives nullptr. If two rows had the same code, the first would win.
const Entry* Find(int code) {
  const Entry* end = std::end(kTexts);
  // lower_bound calls the comparator as (element, value), so the lambda takes an Entry first and
  // the searched int second.
  const Entry* at = std::lower_bound(std::begin(kTexts), end, code, [](const Entry& e, int c) { return e.code < c; });
  return at != end && at->code == code ? at : nullptr;
}

}  // namespace

// True exactly when the code has its own row in kTexts. For any other code, CompileErrorChinese
// gives the general sentence.
bool HasCompileErrorChinese(int errorCode) { return Find(errorCode) != nullptr; }

// A table hit returns the row's literal. A miss builds the general sentence with the decimal code
// inside its brackets, e.g. code 999 yields that sentence ending in 999, so an unknown code is
// still shown to the user.
std::string CompileErrorChinese(int errorCode) {
  if (const Entry* e = Find(errorCode)) return e->text;
  return "表达式有语法错误（错误代码 " + std::to_string(errorCode) + "）";
}

// The table stays in UTF-8, and the conversion to program text happens on each call.
std::string CompileErrorText(int errorCode) { return ToProgramText(CompileErrorChinese(errorCode)); }

// Only the fixed pieces go through PT. `source` and `reason` are appended as they come, so callers
// pass them already in program text; the inline overload does this with CompileErrorText. An empty
// `source` leaves out the 「」 part. `number` follows "表达式" directly: number 1, no source, position
// 5 and a reason give 表达式1第4字后：reason. Position 1 gives the 开头 piece instead. Position 0 or below
// adds nothing, so the note goes straight from the number to the colon.
std::string CompileErrorNote(int number, const std::string& source, long position, const std::string& reason) {
  std::string out = PT("表达式") + std::to_string(number);
  if (!source.empty()) out += PT("「") + source + PT("」");
  // The engine points just after what it could not take: "after the 4th character"
  // also reads right for a bracket left open at the end.
  if (position == 1) out += PT("开头");
  else if (position > 1) out += PT("第") + std::to_string(position - 1) + PT("字后");
  // The colon piece always comes before the reason, even when neither source nor position was
  // added.
  return out + PT("：") + reason;
}

}  // namespace zk
