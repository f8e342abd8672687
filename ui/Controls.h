// The controls of the window toolkit, as the program uses them.
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "session/RowBlock.h"

namespace zk {

enum KeyState { kShift = 1, kCtrl = 2, kAlt = 4 };

// A label that also serves as a button: it acts when a mouse button goes down.
class Label : public QLabel {
  Q_OBJECT
 public:
  explicit Label(QWidget* parent = nullptr);
  std::string caption() const;
  void setCaption(const std::string& programText);
  unsigned textColor() const { return color_; }  // 0x00BBGGRR
  void setTextColor(unsigned colorRef);
  // A short remark shown in red after the caption (the caption itself is unchanged),
  // with a longer explanation as the tooltip; empty texts remove it.
  void setNote(const std::string& note, const std::string& details);
  std::string note() const { return note_; }

 signals:
  void leftPressed(int x, int y, int keyState);
  void rightPressed(int x, int y, int keyState);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Render();
  unsigned color_ = 0;
  std::string note_;
  QString plain_;  // the caption while a note is shown
};

// A multi-line edit box that gives back the exact program text put into it
// until the user edits it; edited text reads back with CR LF line breaks.
//
// A text the toolkit's document cannot carry (a line so long that every keystroke
// would lay it out anew, or more text than it holds in reasonable memory) is shown
// only in part, read-only, with a note; it is still there in full for the program.
class TextBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  static constexpr size_t kFullDisplayLimit = 32 << 20;  // bytes of program text
  static constexpr size_t kLongLineLimit = 256 << 10;    // bytes in one line
  // The document takes about 2.5 microseconds a line: beyond this the window would freeze.
  static constexpr size_t kLineLimit = 600'000;
  static constexpr size_t kPreviewBytes = 64 << 10;
  // A text this large set while the box is hidden is laid out only once it is shown.
  static constexpr size_t kDeferredDisplayBytes = 1 << 20;

  // A text of more lines than this, set into a shown box by setTextInPieces, is shown a
  // piece at a time, each while the window works.
  static constexpr size_t kLinesAtOnce = 500;

  explicit TextBox(QWidget* parent = nullptr);
  ~TextBox() override;
  std::string text() const;
  // The same bytes without a copy, for large samples: the text as it is now, kept
  // alive by its holders whatever the box does meanwhile.
  std::shared_ptr<const std::string> textShared() const;
  void setText(const std::string& programText);
  // The same for a text that the program writes while the user works: text() gives it
  // all at once, the box shows it piece by piece, read-only until the last piece is in,
  // with the busy cursor.
  void setTextInPieces(const std::string& programText);
  bool isPreview() const { return preview_; }
  // Where a paragraph of the document lies in the viewport now.
  QRectF BlockRect(const QTextBlock& block) const {
    return blockBoundingGeometry(block).translated(contentOffset());
  }
  // Replaces the selection (or inserts at the caret).
  void replaceSelection(const std::string& programText);
  // Marks the box as holding a mistake: a red frame, the places (byte offsets into
  // text()) highlighted, and the explanation as the tooltip. An empty text clears it.
  void setProblem(const std::string& explanation, const std::vector<size_t>& byteOffsets);
  std::string problem() const { return problem_; }
  // The height at which one line of text still shows.
  int minimumUsableHeight() const;

 signals:
  void gotFocus();

 protected:
  void focusInEvent(QFocusEvent* event) override;

 public:
  void insertFromMimeData(const QMimeData* source) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Shared with runs that read it; reused in place once nobody else holds it.
  mutable std::shared_ptr<std::string> cache_ = std::make_shared<std::string>();
  mutable bool cacheValid_ = true;
  bool settingText_ = false;
  bool preview_ = false;
  bool displayPending_ = false;  // the document is empty until Display()
  void Display();
  void ShowNextPiece(unsigned generation);
  void EndPieces();
  unsigned pieceGeneration_ = 0;
  size_t pieceShown_ = 0;  // bytes of cache_ shown so far; 0: no pieces pending
  std::string problem_;
};

// A single-line edit box with the same promise as TextBox.
class LineBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit LineBox(QWidget* parent = nullptr);
  std::string text() const;
  void setText(const std::string& programText);

 private:
  mutable std::string cache_;
  mutable QString cachedFor_;
};

// A horizontal bar the user drags up and down; the handler moves it. While the
// mouse drags it, a shadow of the bar follows the mouse.
class SplitterBar : public QWidget {
  Q_OBJECT
 public:
  explicit SplitterBar(QWidget* parent = nullptr);
  // The tops a drag may reach (within the parent in any case).
  void setDragLimits(int minimumTop, int maximumTop);
  int minimumTop() const { return minimumTop_; }
  int maximumTop() const { return maximumTop_; }

 signals:
  void dragged(int before, int after);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int grabOffset_ = -1;
  int dragTop_ = 0;
  int minimumTop_ = 0;
  int maximumTop_ = INT_MAX;
  QWidget* shadow_ = nullptr;
};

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
  struct Longest {
    size_t bytes = 0;
    int row = -1;
  };
  std::vector<Longest> longest_;  // per column
  void NoteCell(int row, int column, size_t bytes);
  void RescanLongest(int column);
  int committedRows_ = 0;
  bool commitQueued_ = false;
  void QueueCommit();
};

// A colour picker: shows the colour it holds (Windows colour value 0x00BBGGRR).
class ColorPicker : public QWidget {
  Q_OBJECT
 public:
  explicit ColorPicker(QWidget* parent = nullptr);
  unsigned colorRef() const { return color_; }
  void setColorRef(unsigned colorRef);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  unsigned color_ = 0;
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
};

}  // namespace zk
