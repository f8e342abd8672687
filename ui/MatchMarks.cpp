#include "ui/MatchMarks.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

#include "session/LineIndex.h"
#include "session/MatchOffsets.h"
#include "ui/Controls.h"

namespace zk {

namespace {

// Beyond this many marks on one screen the rest stays plain: a screen never needs more.
constexpr int kMostMarks = 20000;

}  // namespace

QColor MatchColor(int group) {
  static const QColor groups[] = {{166, 214, 255}, {178, 236, 160}, {255, 190, 222},
                                  {255, 204, 150}, {212, 196, 255}, {160, 232, 222}};
  if (group <= 0) return {255, 234, 130};
  return groups[(group - 1) % std::size(groups)];
}

MatchMarks* MatchMarks::Of(TextBox* box) {
  if (auto* marks = box->findChild<MatchMarks*>(QString(), Qt::FindDirectChildrenOnly)) return marks;
  return new MatchMarks(box);
}

MatchMarks::MatchMarks(TextBox* box) : QObject(box), box_(box) {
  connect(box->verticalScrollBar(), &QScrollBar::valueChanged, this, &MatchMarks::Refresh);
  connect(box->horizontalScrollBar(), &QScrollBar::valueChanged, this, &MatchMarks::Refresh);
  // The box moves its lines also without a scroll bar signal (scrolling to the cursor).
  connect(box, &QPlainTextEdit::updateRequest, this, [this] {
    if (!sources_.empty()) Refresh();
  });
  // Any edit moves the text under the marks: they go until the next run. The document is
  // still walking its cursors here (setPlainText clears it), and the marks own cursors:
  // replacing them now frees what it is about to touch, so they are dropped afterwards.
  connect(box->document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
    if (!removed && !added) return;
    Forget();
    if (shown_ && !dropPending_) {
      dropPending_ = true;
      QMetaObject::invokeMethod(this, &MatchMarks::DropShown, Qt::QueuedConnection);
    }
  });
  viewport_ = box->viewport();
  viewport_->installEventFilter(this);
}

bool MatchMarks::eventFilter(QObject* watched, QEvent* event) {
  // Compared by the pointer kept: the box may be half destroyed when its viewport goes.
  // Under the text: the box paints its text after this.
  if (watched == viewport_ && event->type() == QEvent::Paint && !shownRanges_.empty()) Paint();
  if (watched == viewport_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    shownFrom_ = shownTo_ = -1;  // the same positions may now lie elsewhere
    Refresh();
  }
  return QObject::eventFilter(watched, event);
}

void MatchMarks::Set(std::shared_ptr<const LineIndex> lines, std::vector<Source> sources) {
  QElapsedTimer clock;
  clock.start();
  dropPending_ = false;
  lines_ = std::move(lines);
  sources_ = std::move(sources);
  std::erase_if(sources_, [](const Source& s) { return !s.matches || s.matches->Count() == 0; });
  indexed_ = false;
  showable_ = false;
  shownFrom_ = shownTo_ = -1;
  Refresh();
  setCost_ = clock.nsecsElapsed();
}

void MatchMarks::Forget() {
  lines_.reset();
  sources_.clear();
  indexed_ = false;
  showable_ = false;
  blocks_.clear();
  examined_ = 0;
  shownFrom_ = shownTo_ = -1;
}

void MatchMarks::Clear() {
  if (!lines_ && sources_.empty() && shown_ == 0) return;
  Forget();
  dropPending_ = false;
  if (shown_) Show({});
}

void MatchMarks::DropShown() {
  if (!dropPending_) return;  // a run has laid new marks meanwhile
  dropPending_ = false;
  if (sources_.empty() && shown_) Show({});
}

// Whether the box shows the searched text's lines: the box shows CR LF, CR and LF each
// as one paragraph break, as the index counts them.
bool MatchMarks::BuildIndex() {
  if (indexed_) return showable_;
  indexed_ = true;
  // A text changed beyond its line breaks (a corrected "[#rn#]", a preview) has other lines.
  showable_ = lines_ && !box_->isPreview() && !lines_->starts.empty() &&
              static_cast<int>(lines_->starts.size()) == box_->document()->blockCount();
  return showable_;
}

const MatchMarks::Block* MatchMarks::BlockAt(int number) {
  for (const Block& b : blocks_)
    if (b.number == number) return &b;
  const QTextBlock block = box_->document()->findBlockByNumber(number);
  if (!block.isValid() || number >= static_cast<int>(lines_->starts.size())) return nullptr;
  Block b;
  b.number = number;
  b.position = block.position();
  b.first = lines_->starts[number];
  b.length = lines_->ends[number] - b.first;
  const QString text = block.text();
  std::uint32_t characters = 0;
  bool pairs = false;
  for (qsizetype i = 0; i < text.size(); ++i, ++characters)
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i, pairs = true;
  if (characters != b.length) return nullptr;  // the line shows another text
  if (pairs) {
    b.units.reserve(b.length + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
      b.units.push_back(static_cast<int>(i));
      if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    }
    b.units.push_back(static_cast<int>(text.size()));
  }
  if (blocks_.size() >= 8) blocks_.erase(blocks_.begin());
  blocks_.push_back(std::move(b));
  return &blocks_.back();
}

int MatchMarks::DocumentPosition(std::uint32_t offset) {
  const std::vector<std::uint32_t>& starts = lines_->starts;
  const int number = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
  const Block* b = BlockAt(number);
  if (!b) return -1;
  const std::uint32_t within = offset - b->first;
  // Inside a line break: the break belongs before what follows it.
  if (within > b->length) return b->position + (b->units.empty() ? b->length : b->units.back()) + 1;
  return b->position + static_cast<int>(b->units.empty() ? within : b->units[within]);
}

std::uint32_t MatchMarks::SubjectOffset(const QTextBlock& block, int position) {
  const Block* b = BlockAt(block.blockNumber());
  if (!b) return MatchOffsets::kUnset;
  const int unit = std::max(0, position - b->position);
  if (b->units.empty()) return b->first + std::min<std::uint32_t>(unit, b->length);
  return b->first + static_cast<std::uint32_t>(std::lower_bound(b->units.begin(), b->units.end(), unit) -
                                               b->units.begin());
}

void MatchMarks::Refresh() {
  // Waiting for the drop: this may be inside the document's own change (its layout scrolls).
  if (updating_ || dropPending_) return;
  std::vector<Shown> marks;
  if (!sources_.empty() && BuildIndex()) {
    QTextCursor top = box_->cursorForPosition(QPoint(0, 0));
    QTextCursor bottom = box_->cursorForPosition(QPoint(box_->viewport()->width(), box_->viewport()->height()));
    top.movePosition(QTextCursor::StartOfLine);
    bottom.movePosition(QTextCursor::EndOfLine);
    // Repaints without a move keep their marks.
    if (top.position() == shownFrom_ && bottom.position() == shownTo_) return;
    shownFrom_ = top.position();
    shownTo_ = bottom.position();
    examined_ = 0;
    blocks_.clear();
    const std::uint32_t from = SubjectOffset(top.block(), top.position());
    const std::uint32_t to = SubjectOffset(bottom.block(), bottom.position());
    bool shows = from != MatchOffsets::kUnset && to != MatchOffsets::kUnset;
    auto mark = [&](std::uint32_t start, std::uint32_t end, int group) {
      if (start == MatchOffsets::kUnset || end <= start || end <= from || start > to) return;
      const int a = DocumentPosition(start);
      const int b = DocumentPosition(end);
      if (a < 0 || b < 0) {
        shows = false;
        return;
      }
      marks.push_back({a, b, group});
    };
    for (const Source& source : sources_) {
      if (!shows) break;
      const MatchOffsets& list = *source.matches;
      // Matches come in text order: their starts and ends never decrease.
      int low = 1, high = list.Count() + 1;
      while (low < high) {
        const int mid = low + (high - low) / 2;
        if (list.End(mid, 0) < from) low = mid + 1;
        else high = mid;
      }
      for (int k = low; k <= list.Count() && list.Start(k, 0) <= to && shows && marks.size() < kMostMarks; ++k) {
        ++examined_;
        for (int g = 0; g <= list.GroupCount(); ++g) mark(list.Start(k, g), list.End(k, g), g);
      }
    }
    if (!shows) marks.clear();
  }
  if (marks.empty()) examined_ = 0;
  if (marks.empty() && shown_ == 0) return;
  updating_ = true;
  Show(std::move(marks));
  updating_ = false;
}

void MatchMarks::Show(std::vector<Shown> marks) {
  shownRanges_ = std::move(marks);
  shown_ = static_cast<int>(shownRanges_.size());
  box_->viewport()->update();
}

void MatchMarks::Paint() {
  QPainter painter(box_->viewport());
  const QTextDocument* document = box_->document();
  const QRect clip = box_->viewport()->rect();
  QTextBlock block;
  QRectF blockRect;
  for (const Shown& m : shownRanges_) {
    if (!block.isValid() || m.from < block.position() || m.from >= block.position() + block.length()) {
      block = document->findBlock(m.from);
      if (!block.isValid() || !block.layout()) continue;
      blockRect = box_->BlockRect(block);
    }
    // A match may go on over the paragraph's break into the next ones.
    for (QTextBlock b = block; b.isValid() && b.position() < m.to; b = b.next()) {
      const QRectF r = b == block ? blockRect : box_->BlockRect(b);
      if (r.top() > clip.bottom()) break;
      const QTextLayout* layout = b.layout();
      const int from = std::max(m.from - b.position(), 0);
      const int to = std::min(m.to - b.position(), b.length() - 1);
      if (!layout || layout->lineCount() == 0 || to < from) continue;
      const bool overBreak = m.to - b.position() > b.length() - 1;
      for (int n = layout->lineForTextPosition(from).lineNumber(); n < layout->lineCount(); ++n) {
        const QTextLine line = layout->lineAt(n);
        if (line.textStart() > to) break;
        const int lineEnd = line.textStart() + line.textLength();
        const qreal left = line.cursorToX(std::max(from, line.textStart()));
        qreal right = line.cursorToX(std::min(to, lineEnd));
        // A coloured line break shows as a little room after the line, as a selected one does.
        if (overBreak && n + 1 == layout->lineCount()) right += box_->fontMetrics().horizontalAdvance(QChar(' ')) / 2.0;
        const QRectF area(r.left() + left, r.top() + line.y(), right - left, line.height());
        if (area.bottom() >= clip.top() && area.top() <= clip.bottom()) painter.fillRect(area, MatchColor(m.group));
      }
    }
  }
}

bool MatchMarks::SelectRow(int row) {
  if (row < 0 || sources_.empty() || !BuildIndex()) return false;
  auto source = std::upper_bound(sources_.begin(), sources_.end(), row,
                                 [](int r, const Source& s) { return r < s.firstRow; });
  if (source == sources_.begin()) return false;
  --source;
  const int k = row - source->firstRow + 1;
  if (k > source->matches->Count()) return false;
  const int a = DocumentPosition(source->matches->Start(k, 0));
  const int b = DocumentPosition(source->matches->End(k, 0));
  if (a < 0 || b < 0) return false;
  QTextCursor cursor(box_->document());
  cursor.setPosition(a);
  cursor.setPosition(b, QTextCursor::KeepAnchor);
  box_->setTextCursor(cursor);
  box_->centerCursor();
  return true;
}

}  // namespace zk
