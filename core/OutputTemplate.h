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

// A template taken apart once for many rows of `columns` columns, so that each row is
// its literal pieces and its cells appended straight to the line. A row with a cell that
// holds "#" goes the long way (that cell is itself subject to the lower references);
// either way the line is the one RenderTemplateTo gives.
class RowTemplate {
 public:
  RowTemplate(std::string_view outputTemplate, int columns);
  int Columns() const { return columns_; }
  // appendCell(c, out) appends the text of column c to out.
  void AppendRow(const std::function<void(int, std::string&)>& appendCell, std::string& out);

 private:
  struct Piece {
    int column;  // -1: the template's text [from, from + size)
    std::size_t from, size;
  };
  std::string template_;
  int columns_;
  bool whole_ = false;  // cells may make references with the template's own text: every row the long way
  std::vector<Piece> pieces_;
  std::vector<std::string> cells_;
  std::string scratch_;
};

}  // namespace zk
