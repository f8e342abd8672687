// The line template through which result rows are copied out: "##" or "#-1"
// the row number, "#0" the whole match, "#n" sub-text n.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// cells: the row's cell texts, column 0 ("序号") first; the table has cells.size() columns.
std::string RenderTemplate(const std::string& outputTemplate, const std::vector<std::string>& cells);

// The same for a row that lives elsewhere: cell(c) gives column c of `columns`.
// Appends the line to out; scratch is reused between calls.
void RenderTemplateTo(std::string_view outputTemplate, int columns,
                      const std::function<std::string_view(int)>& cell, std::string& out, std::string& scratch);

}  // namespace zk
