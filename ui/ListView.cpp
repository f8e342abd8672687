#include "ui/ListView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QStyleOptionHeader>
#include <QToolTip>

#include <algorithm>

#include "core/HugePages.h"
#include "core/ProgramText.h"
#include "ui/Toolkit.h"

namespace zk {

// ---------------------------------------------------------------- ListModel

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent) {
  rowFirst_.push_back(0);
}

ListModel::~ListModel() = default;

void ListModel::QueueCommit() {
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

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : committedRows_; }

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns(); }

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows()) return {};
  return ToQString(cellView(index.row(), index.column()));
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section >= 0 && section < columns() && !titleNotes_[section].first.empty()) {
    if (role == kTitleNoteRole) return ToQString(titleNotes_[section].first);
    if (role == Qt::ToolTipRole) return ToQString(titleNotes_[section].second);
  }
  if (orientation == Qt::Horizontal && section >= 0 && section < columns() && titleColors_[section].isValid()) {
    if (role == Qt::BackgroundRole) return titleColors_[section];
    if (role == Qt::ForegroundRole) return QColor(Qt::black);  // readable on the light colours in any theme
  }
  if (role != Qt::DisplayRole) return {};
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
  if (column < 0 || column >= columns() || titleNotes_[column] == std::pair(programText, tooltip)) return;
  titleNotes_[column] = {programText, tooltip};
  emit headerDataChanged(Qt::Horizontal, column, column);
}

std::string ListModel::titleNote(int column) const {
  return column >= 0 && column < columns() ? titleNotes_[column].first : std::string();
}

void ListModel::appendColumn(const std::string& title) {
  beginInsertColumns({}, columns(), columns());
  titles_.push_back(title);
  titleColors_.emplace_back();
  titleNotes_.emplace_back();
  longest_.emplace_back();
  endInsertColumns();
}

void ListModel::deleteColumn(int column) {
  if (column < 0 || column >= columns()) return;
  commit();
  beginRemoveColumns({}, column, column);
  if (rows() > 0) {
    // Cells right of the column move left: rebuild the rows (rewritten cells folded in).
    std::string arena;
    std::vector<uint64_t> ends;
    std::vector<uint32_t> first{0};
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
    edited_.clear();
  }
  titles_.erase(titles_.begin() + column);
  titleColors_.erase(titleColors_.begin() + column);
  titleNotes_.erase(titleNotes_.begin() + column);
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
  arena_.append(firstCell);
  cellEnd_.push_back(arena_.size());
  rowFirst_.push_back(static_cast<uint32_t>(cellEnd_.size()));
  NoteCell(rows() - 1, 0, firstCell.size());
  QueueCommit();
  return rows() - 1;
}

void ListModel::appendRows(const RowBlock& block) {
  if (block.rows() == 0) return;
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
        NoteCell(row, column, cellEnd - start);
      }
      start = cellEnd;
    }
    rowFirst_.push_back(static_cast<uint32_t>(cellEnd_.size()));
  }
  QueueCommit();
}

void ListModel::NoteCell(int row, int column, size_t bytes) {
  if (column < 0 || column >= columns()) return;
  Longest& l = longest_[column];
  if (l.row < 0 || bytes > l.bytes) l = {bytes, row};
}

int ListModel::longestCellRow(int column) const {
  if (column < 0 || column >= columns() || rows() == 0) return -1;
  return longest_[column].row < 0 ? 0 : longest_[column].row;
}

void ListModel::reserveRows(int rows, int cellsPerRow, std::size_t bytes) {
  if (rows <= 0) return;
  const std::size_t more = static_cast<std::size_t>(rows);
  auto reserve = [](auto& storage, std::size_t size) {
    if (size <= storage.capacity()) return;
    storage.reserve(size);
    AdviseHugePages(storage.data(), storage.capacity() * sizeof(storage[0]));
  };
  reserve(arena_, arena_.size() + bytes);
  reserve(cellEnd_, cellEnd_.size() + more * static_cast<std::size_t>(std::max(cellsPerRow, 1)));
  reserve(rowFirst_, rowFirst_.size() + more);
}

void ListModel::clearRows() {
  const bool shown = committedRows_ > 0;
  if (shown) beginResetModel();
  committedRows_ = 0;
  std::string().swap(arena_);
  std::vector<uint64_t>().swap(cellEnd_);
  rowFirst_.assign(1, 0);
  rowFirst_.shrink_to_fit();
  edited_.clear();
  std::fill(longest_.begin(), longest_.end(), Longest());
  if (shown) endResetModel();
}

int ListModel::cellsIn(int row) const { return static_cast<int>(rowFirst_[row + 1] - rowFirst_[row]); }

std::string_view ListModel::cellView(int row, int column) const {
  if (row < 0 || row >= rows() || column < 0) return {};
  if (!edited_.empty()) {
    auto it = edited_.find(EditKey(row, column));
    if (it != edited_.end()) return it->second;
  }
  if (column >= cellsIn(row)) return {};
  const uint64_t idx = rowFirst_[row] + static_cast<uint64_t>(column);
  const uint64_t begin = idx == 0 ? 0 : cellEnd_[idx - 1];
  return std::string_view(arena_).substr(begin, cellEnd_[idx] - begin);
}

std::string ListModel::cell(int row, int column) const { return std::string(cellView(row, column)); }

void ListModel::closeCell(int column) {
  const int row = rows() - 1;
  const uint64_t textStart = cellEnd_.empty() ? 0 : cellEnd_.back();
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
  NoteCell(row, column, arena_.size() - textStart);
}

void ListModel::setCell(int row, int column, std::string_view text) {
  if (row < 0 || row >= rows() || column < 0) return;
  if (row == rows() - 1 && column >= cellsIn(row)) {
    arena_.append(text);
    closeCell(column);
  } else {
    const size_t before = cellView(row, column).size();
    edited_[EditKey(row, column)] = std::string(text);
    if (column < columns() && longest_[column].row == row && text.size() < before) RescanLongest(column);
    else NoteCell(row, column, text.size());
  }
  if (row < committedRows_) emit dataChanged(index(row, column), index(row, column));
}

void ListModel::RescanLongest(int column) {
  Longest l;
  for (int r = 0; r < rows(); ++r)
    if (l.row < 0 || cellView(r, column).size() > l.bytes) l = {cellView(r, column).size(), r};
  longest_[column] = l;
}

void ListModel::commit() {
  if (committedRows_ >= rows()) return;
  beginInsertRows({}, committedRows_, rows() - 1);
  committedRows_ = rows();
  endInsertRows();
}

// ---------------------------------------------------------------- ListView

TitleHeader::TitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setSectionsClickable(true); }

QString TitleHeader::shownText(int logicalIndex) const {
  QStyleOptionHeader option;
  initStyleOptionForIndex(&option, logicalIndex);
  return option.text;
}

void TitleHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  QHeaderView::initStyleOptionForIndex(option, logicalIndex);
  const QString note =
      model() ? model()->headerData(logicalIndex, orientation(), ListModel::kTitleNoteRole).toString() : QString();
  if (!note.isEmpty()) option->text += QStringLiteral(" ") + note;
}

ListView::ListView(QWidget* parent) : QTableView(parent), model_(new ListModel(this)) {
  setHorizontalHeader(new TitleHeader(this));
  setModel(model_);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(20);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setStretchLastSection(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void ListView::setColumnWidthCode(int column, int width) {
  if (column < 0 || column >= model_->columns()) return;
  if (width >= 0) {
    setColumnWidth(column, width);
    return;
  }
  const QFontMetrics header(horizontalHeader()->font());
  const auto* drawn = dynamic_cast<const TitleHeader*>(horizontalHeader());
  const QString title = drawn ? drawn->shownText(column) : ToQString(model_->title(column));
  const int titleWidth = header.horizontalAdvance(title) + 16;
  if (width == -2) {
    setColumnWidth(column, titleWidth);
    return;
  }
  // Sized to the longest cell the model keeps, not to the rows the toolkit would sample.
  model_->commit();
  const int row = model_->longestCellRow(column);
  int content = 0;
  if (row >= 0) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    content = itemDelegate()->sizeHint(option, model_->index(row, column)).width() + (showGrid() ? 1 : 0);
  }
  setColumnWidth(column, std::max(20, content));
}

int ListView::currentRowIndex() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

std::vector<int> ListView::selectedRowIndexes() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  // By ranges: a select-all over a million rows is one range, not a million indexes.
  std::vector<std::pair<int, int>> spans;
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
      if (keep) selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
      else setCurrentIndex(at);
    }
    emit rightClicked(currentRowIndex());
    emit rightClickedCell(currentRowIndex(), at.isValid() ? at.column() : -1, event->globalPosition().toPoint());
  }
}

void ListView::keyPressEvent(QKeyEvent* event) {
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
  // 8 px: the cell's margins around its text.
  if (text.isEmpty() || fontMetrics().horizontalAdvance(text.left(kMostShown)) + 8 <= visualRect(index).width()) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  if (text.size() > kMostShown) text = text.left(kMostShown) + QChar(0x2026);
  // Rich text, so that a long description wraps instead of running off the screen.
  QToolTip::showText(help->globalPos(), QU("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QU("</p>"),
                     viewport(), visualRect(index));
  return true;
}

}  // namespace zk
