// The words of the batch runs' failures, shared by the runs and their messages.
#pragma once

#include <string>

#include "batch/BatchRun.h"

namespace zk {

std::string Decimal(long long n);
// How a search stopped: "达到匹配次数上限，停在第 N 个字符" and the like.
std::string SearchDetail(int outcome, long position, MessageLanguage language);
// "第 3 行的「𠮷」无法用 Big5 保存"
std::string UnfitText(const BatchFailure& f, MessageLanguage language);

}  // namespace zk
