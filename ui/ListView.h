// The result tables: rows of program text in a compact model, and the view over it.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QTableView>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "session/RowBlock.h"

namespace zk {

// Rows of program text cells kept in one buffer, so that a million rows cost
// a few bytes each. Rows appended by the program become visible to views at
// the next commit, which the window makes once it gets back to its events.
class ListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ListModel(QObject* parent = nullptr);
  ~ListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // A background for a column's title (an invalid colour: the style's own).
  void setTitleColor(int column, const QColor& background);
  // A word the header draws after a column's title, and its tooltip (a group's name): the
  // title itself (Qt::DisplayRole) stays as it is. Empty: none.
  void setTitleNote(int column, const std::string& programText, const std::string& tooltip = {});
  std::string titleNote(int column) const;
  static constexpr int kTitleNoteRole = Qt::UserRole + 1;

  int rows() const { return static_cast<int>(rowFirst_.size()) - 1; }
  int columns() const { return static_cast<int>(titles_.size()); }
  void appendColumn(const std::string& title);
  void deleteColumn(int column);
  std::string title(int column) const;
  void setTitle(int column, const std::string& title);
  int appendRow(std::string_view firstCell);
  // Rows made elsewhere, each with up to columns() cells.
  void appendRows(const RowBlock& block);
  // Room for `rows` more rows of `cellsPerRow` cells and `bytes` more of text, so
  // that a large fill neither copies what it has nor faults in small pages.
  void reserveRows(int rows, int cellsPerRow, std::size_t bytes);
  void clearRows();
  std::string cell(int row, int column) const;
  std::string_view cellView(int row, int column) const;
  void setCell(int row, int column, std::string_view text);
  // Appends cell texts straight into the buffer: the caller writes into
  // buffer() and then closes the cell (only on the last row, in column order).
  std::string& buffer() { return arena_; }
  void closeCell(int column);

  // The row holding the longest cell (in bytes) of a column, or -1 without rows.
  int longestCellRow(int column) const;
  // The rows whose cells in a column may be the widest on screen: the longest by bytes
  // and the longest by characters, up to kWidthCandidates of each, without repeats.
  static constexpr int kWidthCandidates = 20;
  std::vector<int> widthCandidateRows(int column) const;

  void commit();

 private:
  int cellsIn(int row) const;
  static uint64_t EditKey(int row, int column) {
    return (static_cast<uint64_t>(row) << 32) | static_cast<uint32_t>(column);
  }
  std::vector<std::string> titles_;
  std::vector<QColor> titleColors_;
  std::vector<std::pair<std::string, std::string>> titleNotes_;  // note, tooltip
  std::string arena_;
  std::vector<uint64_t> cellEnd_;     // end offset of each stored cell in arena_
  std::vector<uint32_t> rowFirst_;    // index of each row's first cell in cellEnd_, plus one past the end
  std::unordered_map<uint64_t, std::string> edited_;  // cells rewritten after their row was closed
  // The longest cells seen, kept while rows come in: no pass over all rows to fit a column.
  struct Top {
    struct Ranked {
      size_t size;
      int row;
    };
    std::vector<Ranked> cells;  // unordered, at most kWidthCandidates
    size_t floor = 0;           // the smallest size kept, once full
    bool wants(size_t size) const { return cells.size() < kWidthCandidates || size > floor; }
    void offer(size_t size, int row);
    void drop(int row);
    bool holds(int row) const;
  };
  struct Longest {
    Top bytes, characters;
  };
  std::vector<Longest> longest_;  // per column
  void NoteCell(int row, int column, std::string_view text, bool rewritten = false);
  void RescanLongest(int column);
  int committedRows_ = 0;
  bool commitQueued_ = false;
  void QueueCommit();
};

// The extended list view in report mode over a ListModel.
// A table's column titles, each drawn with its note (ListModel::setTitleNote) after it.
class TitleHeader : public QHeaderView {
 public:
  explicit TitleHeader(QWidget* parent);
  // The text drawn for a column's title.
  QString shownText(int logicalIndex) const;

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

class ListView : public QTableView {
  Q_OBJECT
 public:
  explicit ListView(QWidget* parent = nullptr);
  ListModel* list() const { return model_; }
  // -1 fits the content, -2 fits the title.
  void setColumnWidthCode(int column, int width);
  // The widths those codes give.
  int contentWidth(int column) const;
  int titleWidth(int column) const;
  // Spaces, tabs and line breaks in cells drawn as grey marks (on unless turned off).
  void setWhitespaceMarks(bool shown);
  bool whitespaceMarks() const { return whitespaceMarks_; }
  int currentRowIndex() const;
  // The selected rows in ascending order.
  std::vector<int> selectedRowIndexes() const;

 signals:
  void rightClicked(int row);
  // The same click with the cell under the mouse (column -1 below the rows) and the screen point.
  void rightClickedCell(int row, int column, QPoint globalPos);
  // Ctrl+C; only taken from the toolkit when something listens.
  void copyPressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A cell cut short shows its whole text (up to a few thousand characters) as a tooltip.
  bool viewportEvent(QEvent* event) override;

 private:
  ListModel* model_;
  bool whitespaceMarks_ = true;
};

}  // namespace zk
