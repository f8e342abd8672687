/*
 * Holds and shows the result table. ListModel keeps the bytes of every cell in one arena string,
 * with a running end offset for each cell and the index of each row's first cell, so millions of
 * cells cost three flat arrays; rewritten cells live in a side map that cellView reads first.
 * Appended rows reach the view only at commit, which QueueCommit schedules once per pass of the
 * event loop. For each column the model keeps its longest cells by bytes and by characters, so
 * ListView fits a column by measuring only those rows through CellDelegate, which draws spaces,
 * tabs and line breaks as grey marks.
 */
#include "ui/ListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Gb18030.h"
#include "core/HugePages.h"
#include "core/ProgramText.h"
#include "ui/Toolkit.h"

namespace zk {

// ---------------------------------------------------------------- ListModel

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent) {
  // rowFirst_ has one entry more than there are rows: entry r is the index of row r's first cell,
  // and the last one is the total number of cells, so with no rows it is {0}.
  rowFirst_.push_back(0);
}

ListModel::~ListModel() = default;

void ListModel::QueueCommit() {
  // Appends made before the event loop runs again share one queued commit, and the view gets a
  // single row insertion for all of them.
  if (commitQueued_) return;
  commitQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        commitQueued_ = false;
        commit();
      },
      Qt::QueuedConnection);
}

// Rows appended but not yet committed stay hidden from the view.
int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : committedRows_; }

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns(); }

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows()) return {};
  return ToQString(cellView(index.row(), index.column()));
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // A non-empty note gives the header extra text through its own role and becomes the tooltip; the
  // title colour is applied separately below.
  if (orientation == Qt::Horizontal && section >= 0 && section < columns() && !titleNotes_[section].first.empty()) {
    if (role == kTitleNoteRole) return ToQString(titleNotes_[section].first);
    if (role == Qt::ToolTipRole) return ToQString(titleNotes_[section].second);
  }
  if (orientation == Qt::Horizontal && section >= 0 && section < columns() && titleColors_[section].isValid()) {
    if (role == Qt::BackgroundRole) return titleColors_[section];
    if (role == Qt::ForegroundRole) return QColor(Qt::black);  // readable on the light colours in any theme
  }
  if (role != Qt::DisplayRole) return {};
  // Row numbers count from 1, although ListView hides this header.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= columns()) return {};
  return ToQString(titles_[section]);
}

void ListModel::setTitleColor(int column, const QColor& background) {
  if (column < 0 || column >= columns() || titleColors_[column] == background) return;
  titleColors_[column] = background;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void ListModel::setTitleNote(int column, const std::string& programText, const std::string& tooltip) {
  // An unchanged pair returns before emitting, so runs that name the same groups again cause no
  // header repaint.
  if (column < 0 || column >= columns() || titleNotes_[column] == std::pair(programText, tooltip)) return;
  titleNotes_[column] = {programText, tooltip};
  emit headerDataChanged(Qt::Horizontal, column, column);
}

std::string ListModel::titleNote(int column) const {
  return column >= 0 && column < columns() ? titleNotes_[column].first : std::string();
}

void ListModel::appendColumn(const std::string& title) {
  // Existing rows get no cell for the new column; cellView gives them empty text because the
  // column is past cellsIn.
  beginInsertColumns({}, columns(), columns());
  titles_.push_back(title);
  titleColors_.emplace_back();
  titleNotes_.emplace_back();
  longest_.emplace_back();
  endInsertColumns();
}

void ListModel::deleteColumn(int column) {
  if (column < 0 || column >= columns()) return;
  // Pending rows are announced first, so the removal and the rebuild apply to the same row count
  // the view knows.
  commit();
  beginRemoveColumns({}, column, column);
  if (rows() > 0) {
    // Cells right of the column move left: rebuild the rows (rewritten cells folded in).
    std::string arena;
    std::vector<uint64_t> ends;
    std::vector<uint32_t> first{0};
    // Each row comes out with columns() - 1 cells, because cellView gives an empty view for
    // columns the row lacked.
    for (int r = 0; r < rows(); ++r) {
      for (int c = 0; c < columns(); ++c) {
        if (c == column) continue;
        arena.append(cellView(r, c));
        ends.push_back(arena.size());
      }
      first.push_back(static_cast<uint32_t>(ends.size()));
    }
    arena_.swap(arena);
    cellEnd_.swap(ends);
    rowFirst_.swap(first);
    // Edited texts were folded in through cellView, and their keys would now name shifted columns,
    // so the side map is dropped.
    edited_.clear();
  }
  titles_.erase(titles_.begin() + column);
  titleColors_.erase(titleColors_.begin() + column);
  titleNotes_.erase(titleNotes_.begin() + column);
  // The longest-cell lists of the remaining columns stay valid, since no row moves.
  longest_.erase(longest_.begin() + column);
  endRemoveColumns();
}

std::string ListModel::title(int column) const {
  return column >= 0 && column < columns() ? titles_[column] : std::string();
}

void ListModel::setTitle(int column, const std::string& title) {
  if (column < 0 || column >= columns() || titles_[column] == title) return;
  titles_[column] = title;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

int ListModel::appendRow(std::string_view firstCell) {
  // Example: with arena "abc" and cellEnd_ {3}, appendRow("de") gives arena "abcde" and cellEnd_
  // {3,5}, and pushes 2 onto rowFirst_; the row becomes visible at the queued commit.
  arena_.append(firstCell);
  cellEnd_.push_back(arena_.size());
  rowFirst_.push_back(static_cast<uint32_t>(cellEnd_.size()));
  NoteCell(rows() - 1, 0, firstCell);
  QueueCommit();
  return rows() - 1;
}

void ListModel::appendRows(const RowBlock& block) {
  if (block.rows() == 0) return;
  // Cell offsets in the block count from the start of block.text, so each is stored shifted by
  // base: with a 10-byte arena, a block cell ending at 3 is stored as 13.
  const uint64_t base = arena_.size();
  arena_ += block.text;
  cellEnd_.reserve(cellEnd_.size() + block.cellEnd.size());
  rowFirst_.reserve(rowFirst_.size() + block.rowEnd.size());
  uint32_t cell = 0;
  uint64_t start = 0;
  for (uint32_t end : block.rowEnd) {
    const int row = rows();
    // Cells past the table's columns would never show.
    const uint32_t kept = std::min(end, cell + static_cast<uint32_t>(columns()));
    for (int column = 0; cell < end; ++cell, ++column) {
      const uint64_t cellEnd = block.cellEnd[cell];
      if (cell < kept) {
        cellEnd_.push_back(base + cellEnd);
        NoteCell(row, column, std::string_view(arena_).substr(base + start, cellEnd - start));
      }
      // start also moves past dropped cells, so the text offered to NoteCell begins where its own
      // cell does.
      start = cellEnd;
    }
    rowFirst_.push_back(static_cast<uint32_t>(cellEnd_.size()));
  }
  QueueCommit();
}

namespace {

size_t CharacterCount(std::string_view programText) {
  size_t n = 0;
  // Counts the code points decoded as GB18030, the encoding of program text, so a Chinese
  // character counts once, not as its several bytes.
  gb18030::DecodeEach(programText, [&n](char32_t) { ++n; });
  return n;
}

}  // namespace

void ListModel::Top::offer(size_t size, int row) {
  if (!wants(size)) return;
  if (cells.size() < kWidthCandidates) {
    // Until the list holds kWidthCandidates entries, every wanted offer is kept.
    cells.push_back({size, row});
  } else {
    // Of equal sizes the earlier row stays: it is the one a fit has always measured.
    auto smallest = std::min_element(cells.begin(), cells.end(), [](const Ranked& a, const Ranked& b) {
      return a.size < b.size || (a.size == b.size && a.row > b.row);
    });
    *smallest = {size, row};
  }
  // floor becomes the smallest kept size only once the list is full.
  if (cells.size() == kWidthCandidates)
    floor = std::min_element(cells.begin(), cells.end(), [](const Ranked& a, const Ranked& b) {
              return a.size < b.size;
            })->size;
}

void ListModel::Top::drop(int row) {
  // Removes every entry of that row and leaves the other rows' entries alone.
  std::erase_if(cells, [row](const Ranked& r) { return r.row == row; });
}

bool ListModel::Top::holds(int row) const {
  return std::any_of(cells.begin(), cells.end(), [row](const Ranked& r) { return r.row == row; });
}

void ListModel::NoteCell(int row, int column, std::string_view text, bool rewritten) {
  if (column < 0 || column >= columns()) return;
  Longest& l = longest_[column];
  if (rewritten) {
    l.bytes.drop(row);
    l.characters.drop(row);
  }
  l.bytes.offer(text.size(), row);
  // A cell has no more characters than bytes: most cells need no counting.
  if (l.characters.wants(text.size())) l.characters.offer(CharacterCount(text), row);
}

int ListModel::longestCellRow(int column) const {
  // Gives -1 when there are no rows or the column is invalid, and 0 when no cell of the column was
  // recorded.
  if (column < 0 || column >= columns() || rows() == 0) return -1;
  const std::vector<Top::Ranked>& top = longest_[column].bytes.cells;
  auto longest = std::min_element(top.begin(), top.end(), [](const Top::Ranked& a, const Top::Ranked& b) {
    // Ordered so that min_element returns the largest size, and the earliest row among equal
    // sizes.
    return a.size > b.size || (a.size == b.size && a.row < b.row);
  });
  return longest == top.end() ? 0 : longest->row;
}

std::vector<int> ListModel::widthCandidateRows(int column) const {
  std::vector<int> found;
  if (column < 0 || column >= columns()) return found;
  // Merges the byte and character lists, each row once, skipping rows no longer in the table; at
  // most twice kWidthCandidates rows.
  for (const Top* top : {&longest_[column].bytes, &longest_[column].characters})
    for (const Top::Ranked& r : top->cells)
      if (r.row < rows() && std::find(found.begin(), found.end(), r.row) == found.end()) found.push_back(r.row);
  return found;
}

void ListModel::reserveRows(int rows, int cellsPerRow, std::size_t bytes) {
  if (rows <= 0) return;
  const std::size_t more = static_cast<std::size_t>(rows);
  auto reserve = [](auto& storage, std::size_t size) {
    // Never shrinks and never reallocates when the capacity already suffices; after growing, the
    // new block gets the huge-page advice.
    if (size <= storage.capacity()) return;
    storage.reserve(size);
    AdviseHugePages(storage.data(), storage.capacity() * sizeof(storage[0]));
  };
  reserve(arena_, arena_.size() + bytes);
  // Counts at least one cell per row, even when cellsPerRow is zero or negative.
  reserve(cellEnd_, cellEnd_.size() + more * static_cast<std::size_t>(std::max(cellsPerRow, 1)));
  reserve(rowFirst_, rowFirst_.size() + more);
}

void ListModel::clearRows() {
  const bool shown = committedRows_ > 0;
  // The view is reset only if it showed rows; an unseen table clears with no signal.
  if (shown) beginResetModel();
  committedRows_ = 0;
  // Swapping with an empty string frees the capacity, which clear would keep, so the memory of a
  // large earlier run is returned.
  std::string().swap(arena_);
  std::vector<uint64_t>().swap(cellEnd_);
  rowFirst_.assign(1, 0);
  rowFirst_.shrink_to_fit();
  edited_.clear();
  // Columns, titles, colours and notes stay; only each column's longest-cell lists start over.
  std::fill(longest_.begin(), longest_.end(), Longest());
  if (shown) endResetModel();
}

int ListModel::cellsIn(int row) const { return static_cast<int>(rowFirst_[row + 1] - rowFirst_[row]); }

std::string_view ListModel::cellView(int row, int column) const {
  if (row < 0 || row >= rows() || column < 0) return {};
  // An edit wins over the arena text; the emptiness check skips the lookup when nothing has been
  // edited.
  if (!edited_.empty()) {
    auto it = edited_.find(EditKey(row, column));
    if (it != edited_.end()) return it->second;
  }
  // A row shorter than the table reads as empty in its missing columns.
  if (column >= cellsIn(row)) return {};
  const uint64_t idx = rowFirst_[row] + static_cast<uint64_t>(column);
  // Example: arena "abcdef", cellEnd_ {2,3,6} and rowFirst_ {0,2,3} give cellView(1,0) idx 2 and
  // begin 3, so the view is "def".
  const uint64_t begin = idx == 0 ? 0 : cellEnd_[idx - 1];
  return std::string_view(arena_).substr(begin, cellEnd_[idx] - begin);
}

std::string ListModel::cell(int row, int column) const { return std::string(cellView(row, column)); }

void ListModel::closeCell(int column) {
  const int row = rows() - 1;
  const uint64_t textStart = cellEnd_.empty() ? 0 : cellEnd_.back();
  // With no rows, or a column already closed, the text written since the last cell is dropped by
  // cutting the arena back.
  if (row < 0 || column < cellsIn(row)) {
    arena_.resize(textStart);  // out of order: drop what was written
    return;
  }
  // Columns skipped on the way stay empty.
  while (cellsIn(row) < column) {
    cellEnd_.push_back(textStart);
    ++rowFirst_[row + 1];
  }
  cellEnd_.push_back(arena_.size());
  ++rowFirst_[row + 1];
  NoteCell(row, column, std::string_view(arena_).substr(textStart));
}

void ListModel::setCell(int row, int column, std::string_view text) {
  if (row < 0 || row >= rows() || column < 0) return;
  // Only a missing cell of the last row is appended in place; every other write goes to the side
  // map.
  if (row == rows() - 1 && column >= cellsIn(row)) {
    arena_.append(text);
    closeCell(column);
  } else {
    const size_t before = cellView(row, column).size();
    edited_[EditKey(row, column)] = std::string(text);
    const bool candidate =
        column < columns() && (longest_[column].bytes.holds(row) || longest_[column].characters.holds(row));
    // A shrinking candidate may hand the lead to a row the short lists never kept, so the column
    // is rescanned in full; growth, or a row outside the lists, only needs the row offered again.
    if (text.size() < before && candidate) RescanLongest(column);
    else NoteCell(row, column, text, true);
  }
  // Uncommitted rows are unknown to the view, so changes to them send no signal.
  if (row < committedRows_) emit dataChanged(index(row, column), index(row, column));
}

void ListModel::RescanLongest(int column) {
  // Costs one pass over every row of the column, decoding those cells that the character list
  // still wants.
  longest_[column] = Longest();
  for (int r = 0; r < rows(); ++r) NoteCell(r, column, cellView(r, column));
}

void ListModel::commit() {
  // Nothing new since the last commit: no signal.
  if (committedRows_ >= rows()) return;
  beginInsertRows({}, committedRows_, rows() - 1);
  committedRows_ = rows();
  endInsertRows();
}

// ---------------------------------------------------------------- ListView

TitleHeader::TitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setSectionsClickable(true); }

// The text includes the note added by initStyleOptionForIndex, so titleWidth measures what the
// header draws.
QString TitleHeader::shownText(int logicalIndex) const {
  QStyleOptionHeader option;
  initStyleOptionForIndex(&option, logicalIndex);
  return option.text;
}

void TitleHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  QHeaderView::initStyleOptionForIndex(option, logicalIndex);
  const QString note =
      model() ? model()->headerData(logicalIndex, orientation(), ListModel::kTitleNoteRole).toString() : QString();
  // The note follows the title after one space.
  if (!note.isEmpty()) option->text += QStringLiteral(" ") + note;
}

namespace {

// Cells with their spaces, tabs and line breaks drawn visibly, in grey: a match that
// ends in a space or holds a tab must be told from one that does not. Drawing only: the
// cell's text and every copy stay as they are.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // With the marks off, cells draw the default way, elided by the view.
    if (!Marked()) return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QString text = o.text;
    const QWidget* widget = o.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &o, widget)
                           .adjusted(TextMargin(style, widget), 0, -TextMargin(style, widget), 0);
    o.text.clear();  // the style draws the background, the selection and the focus
    style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
    if (text.isEmpty() || area.width() <= 0) return;

    // No more characters than pixels can show: a cell may hold megabytes.
    const qsizetype kept = std::min<qsizetype>(text.size(), std::min<qsizetype>(kMostMeasured, area.width() + 1));
    QString shown = Shown(text.left(kept));
    auto layout = Layout(shown, o.font);
    // The text was cut short, or its line is wider than the area: room keeps space for the
    // ellipsis, and xToCursor gives how many shown characters fit in it.
    if (kept < text.size() || layout->lineAt(0).naturalTextWidth() > area.width()) {
      const QString ellipsis(QChar(0x2026));
      const qreal room = area.width() - QFontMetricsF(o.font).horizontalAdvance(ellipsis);
      const int cut = std::max(0, layout->lineAt(0).xToCursor(std::max<qreal>(0, room)));
      shown = shown.left(cut) + ellipsis;
    }

    QPalette::ColorGroup group = o.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(o.state & QStyle::State_Active)) group = QPalette::Inactive;
    const bool selected = o.state & QStyle::State_Selected;
    const QColor ink = o.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor paper = o.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
    // The marks take the midpoint of ink and paper: black ink on white paper gives (127,127,127),
    // and on a selected row the highlight colours are blended instead.
    const QColor grey((ink.red() + paper.red()) / 2, (ink.green() + paper.green()) / 2,
                      (ink.blue() + paper.blue()) / 2);
    QList<QTextLayout::FormatRange> marks;
    for (qsizetype i = 0; i < shown.size(); ++i) {
      if (!IsMarked(shown[i])) continue;
      // A mark right after the previous run lengthens it, so a row of spaces forms one format
      // range.
      if (!marks.isEmpty() && marks.back().start + marks.back().length == i) {
        ++marks.back().length;
        continue;
      }
      QTextLayout::FormatRange mark;
      mark.start = static_cast<int>(i);
      mark.length = 1;
      mark.format.setForeground(grey);
      marks << mark;
    }
    // Laid out again with the formats; the first layout served only for measuring and cutting.
    layout = Layout(shown, o.font, marks);

    painter->save();
    painter->setPen(ink);
    painter->setClipRect(area);
    const QTextLine line = layout->lineAt(0);
    // The single line is centred vertically in the area.
    layout->draw(painter, QPointF(area.left(), area.top() + (area.height() - line.height()) / 2));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Measures as paint does with marks on, but over up to kMostMeasured characters regardless of
    // the column's width, so contentWidth sees the full cell width.
    if (!Marked()) return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QWidget* widget = o.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QString text = o.text.left(kMostMeasured);
    const qreal width = text.isEmpty() ? 0 : Layout(Shown(text), o.font)->lineAt(0).naturalTextWidth();
    return QSize(static_cast<int>(std::ceil(width)) + 2 * TextMargin(style, widget),
                 QFontMetrics(o.font).height() + 2 * style->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, widget));
  }

 private:
  static constexpr qsizetype kMostMeasured = 4000;  // characters

  bool Marked() const {
    const auto* view = qobject_cast<const ListView*>(parent());
    // A delegate whose parent is not a ListView always draws the marks.
    return !view || view->whitespaceMarks();
  }
  static int TextMargin(const QStyle* style, const QWidget* widget) {
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  }
  static bool IsMarked(QChar c) { return c == QChar(' ') || c == QChar('\t') || c == QChar(kLineBreakMark); }
  static constexpr char16_t kLineBreakMark = 0x21B5;

  // A line break shows as one mark: the row has room for one line, and a layout would
  // break there and leave the rest undrawn and unmeasured.
  static QString Shown(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      if (c == QChar('\r') || c == QChar('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
        shown += QChar(kLineBreakMark);
        // CR LF gives one mark: "a\r\nb" is shown as three characters, and a lone CR, LF or
        // Unicode line or paragraph separator gives one mark each.
        if (c == QChar('\r') && i + 1 < text.size() && text[i + 1] == QChar('\n')) ++i;
      } else {
        shown += c;
      }
    }
    return shown;
  }

  static std::unique_ptr<QTextLayout> Layout(const QString& shown, const QFont& font,
                                             const QList<QTextLayout::FormatRange>& formats = {}) {
    auto layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    // One line that never wraps; ShowTabsAndSpaces makes the layout draw visible symbols for
    // spaces and tabs.
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::ShowTabsAndSpaces);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    return layout;
  }
};

}  // namespace

ListView::ListView(QWidget* parent) : QTableView(parent), model_(new ListModel(this)) {
  setHorizontalHeader(new TitleHeader(this));
  setModel(model_);
  setItemDelegate(new CellDelegate(this));
  verticalHeader()->hide();
  // Every row is 20 px high, so the view needs no size for each row.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(20);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setStretchLastSection(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Single selection is the default; the extraction tab switches its table to extended selection.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

int ListView::titleWidth(int column) const {
  const QFontMetrics header(horizontalHeader()->font());
  const auto* drawn = dynamic_cast<const TitleHeader*>(horizontalHeader());
  const QString title = drawn ? drawn->shownText(column) : ToQString(model_->title(column));
  // Adds 16 px of room beyond the drawn title text.
  return header.horizontalAdvance(title) + 16;
}

int ListView::contentWidth(int column) const {
  // The widest of the cells that may be widest, as drawn: not the rows the toolkit
  // would sample, nor the longest in bytes alone (`iiii` against `WWWW`, Chinese against Latin).
  model_->commit();
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  int widest = 0;
  for (int row : model_->widthCandidateRows(column))
    widest = std::max(widest, itemDelegate()->sizeHint(option, model_->index(row, column)).width());
  // One more pixel when the grid line is shown.
  return widest + (showGrid() ? 1 : 0);
}

void ListView::setWhitespaceMarks(bool shown) {
  if (shown == whitespaceMarks_) return;
  whitespaceMarks_ = shown;
  viewport()->update();
}

void ListView::setColumnWidthCode(int column, int width) {
  if (column < 0 || column >= model_->columns()) return;
  // Width codes: 0 or more is a literal width, -2 the title's width, any other negative the widest
  // candidate cell, with at least 20 px.
  if (width >= 0) setColumnWidth(column, width);
  else if (width == -2) setColumnWidth(column, titleWidth(column));
  else setColumnWidth(column, std::max(20, contentWidth(column)));
}

int ListView::currentRowIndex() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

std::vector<int> ListView::selectedRowIndexes() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  // By ranges: a select-all over a million rows is one range, not a million indexes.
  std::vector<std::pair<int, int>> spans;
  // Sorted by top row, and next skips rows already pushed: spans (0,5) and (3,8) give rows 0 to 8,
  // each once, in ascending order.
  for (const QItemSelectionRange& r : selectionModel()->selection()) spans.emplace_back(r.top(), r.bottom());
  std::sort(spans.begin(), spans.end());
  int next = 0;
  for (auto [top, bottom] : spans)
    for (int row = std::max(top, next); row <= bottom; ++row) rows.push_back(row), next = row + 1;
  return rows;
}

void ListView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  // A right click on a selected row keeps the selection the menu acts on.
  const bool keep = event->button() == Qt::RightButton && at.isValid() && selectionModel()->isRowSelected(at.row());
  if (!keep) QTableView::mousePressEvent(event);
  if (event->button() == Qt::RightButton) {
    if (at.isValid()) {
      // The clicked row becomes current without changing the selection.
      if (keep) selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
      else setCurrentIndex(at);
    }
    // Both signals carry the current row, which the click moves only when it lands on a cell; the
    // column is -1 for a click outside any cell.
    emit rightClicked(currentRowIndex());
    emit rightClickedCell(currentRowIndex(), at.isValid() ? at.column() : -1, event->globalPosition().toPoint());
  }
}

void ListView::keyPressEvent(QKeyEvent* event) {
  // Copy is taken over only while something listens to copyPressed; otherwise the table's own
  // handling runs.
  if (event->matches(QKeySequence::Copy) && isSignalConnected(QMetaMethod::fromSignal(&ListView::copyPressed))) {
    event->accept();
    emit copyPressed();
    return;
  }
  QTableView::keyPressEvent(event);
}

bool ListView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  constexpr int kMostShown = 4000;
  QString text = index.isValid() ? model()->data(index, Qt::DisplayRole).toString() : QString();
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // A tooltip appears only when the cell as drawn is wider than its rectangle; otherwise any
  // tooltip is hidden and the event ignored.
  if (text.isEmpty() || itemDelegate()->sizeHint(option, index).width() <= visualRect(index).width()) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // Capped at 4000 characters plus an ellipsis, like the measuring in the delegate.
  if (text.size() > kMostShown) text = text.left(kMostShown) + QChar(0x2026);
  // Rich text, so that a long description wraps instead of running off the screen.
  QToolTip::showText(help->globalPos(), QU("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QU("</p>"),
                     viewport(), visualRect(index));
  return true;
}

}  // namespace zk
