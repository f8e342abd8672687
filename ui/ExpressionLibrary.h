// The library of ready-made expressions behind "组合框经典正则": the user's file beside
// the program (created with a default content when missing, never written afterwards)
// followed by a built-in list. Entry i is item i of the combo box, which shows the library
// as its model; choosing an item inserts its expression into the expression box the user
// worked in last.
#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace zk {

struct LibraryEntry {
  std::string name;
  std::string expression;
};

// The names and expressions, kept in one buffer: a library file of many megabytes costs
// little more than its size.
class ExpressionLibrary : public QAbstractListModel {
  Q_OBJECT
 public:
  // Characters of a name the list shows; a longer name ends in "…" there.
  static constexpr int kShownCharacters = 120;

  explicit ExpressionLibrary(QObject* parent = nullptr);

  int size() const { return static_cast<int>(ends_.size() / 2); }
  std::string_view name(int i) const;
  std::string_view expression(int i) const;
  LibraryEntry entry(int i) const { return {std::string(name(i)), std::string(expression(i))}; }
  // Appends every entry of a list text (see SplitLibraryText) in one step.
  void appendListText(std::string_view listText);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::string buffer_;
  std::vector<uint64_t> ends_;  // end of each entry's name, then of its expression, in buffer_
  int rows_ = 0;                // entries the views have been told of
};

// The file the user edits: "自定义正则.txt" in the run directory.
std::filesystem::path CustomLibraryPath(const std::filesystem::path& runDirectory);
// A file text without its comment lines (starting with ') and its lines of blanks, tabs and
// full-width blanks, each with the CR LF after it; a last line without a line break stays.
std::string CleanLibraryText(const std::string& fileText);
// Splits a list text at each CR LF (no piece after a final CR LF) and each piece at "::":
// the name, the expression (empty without "::"), and nothing of what follows a second "::".
void SplitLibraryText(std::string_view listText,
                      const std::function<void(std::string_view name, std::string_view expression)>& entry);
// The whole list text: the header of the user's section, the cleaned file text, the built-in list.
std::string LibraryListText(const std::string& cleanedFileText);

// The file's bytes as program text, line by line: the file the program writes is GB18030,
// but a line added by a UTF-8 tool is UTF-8. A line that is valid UTF-8 and not plain
// ASCII is read as UTF-8, every other line as it is.
std::string LibraryFileToProgramText(std::string_view fileBytes);

// Adds an entry at the end of the user's file as it is on disk now: CR LF, the name, "::"
// and the expression (program text), in GB18030, or in UTF-8 when the file's last line
// beyond ASCII is UTF-8. What the file cannot hold is refused: a line break or a zero
// byte anywhere, "::" in the name or the expression, a name that is empty or starts with
// "'". Empty on success, else why (program text); the file is then unchanged.
std::string AppendToLibrary(const std::filesystem::path& file, const std::string& name, const std::string& expression);

// Creates the user's file with the default text when nothing is at its path, reads it and
// fills the library of "组合框经典正则", leaving no item current. An empty run directory,
// or one that cannot be written or read, gives the built-in entries only.
void LoadExpressionLibrary(QWidget* window, const std::filesystem::path& runDirectory);
// The library shown by "组合框经典正则", if loaded.
ExpressionLibrary* LibraryOf(const QWidget* window);
// Replaces the selection of the remembered expression box with `expression` (program text)
// and gives that box the focus; nothing when no box has had the focus or it is gone.
void InsertLibraryExpression(const std::string& expression);
// Choosing an item (also the current one again) inserts its expression; the three expression
// boxes remember themselves as the insertion target when they get the focus.
void BindExpressionLibrary(QWidget* window);

}  // namespace zk
