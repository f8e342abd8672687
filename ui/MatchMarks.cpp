#include "ui/MatchMarks.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

#include "core/RegexEngine.h"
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
  if (watched == viewport_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    shownFrom_ = shownTo_ = -1;  // the same positions may now lie elsewhere
    Refresh();
  }
  return QObject::eventFilter(watched, event);
}

void MatchMarks::Set(std::shared_ptr<const SubjectText> subject, std::vector<Source> sources) {
  QElapsedTimer clock;
  clock.start();
  dropPending_ = false;
  subject_ = std::move(subject);
  sources_ = std::move(sources);
  std::erase_if(sources_, [](const Source& s) { return !s.matches || s.matches->Count() == 0; });
  std::vector<std::uint32_t>().swap(blockStarts_);
  indexed_ = false;
  showable_ = false;
  shownFrom_ = shownTo_ = -1;
  Refresh();
  setCost_ = clock.nsecsElapsed();
}

void MatchMarks::Forget() {
  subject_.reset();
  sources_.clear();
  std::vector<std::uint32_t>().swap(blockStarts_);
  indexed_ = false;
  showable_ = false;
  blocks_.clear();
  examined_ = 0;
  shownFrom_ = shownTo_ = -1;
}

void MatchMarks::Clear() {
  if (!subject_ && sources_.empty() && shown_ == 0) return;
  Forget();
  dropPending_ = false;
  if (shown_) box_->setExtraSelections({});
  shown_ = 0;
}

void MatchMarks::DropShown() {
  if (!dropPending_) return;  // a run has laid new marks meanwhile
  dropPending_ = false;
  if (sources_.empty() && shown_) {
    shown_ = 0;
    box_->setExtraSelections({});
  }
}

// Where each shown line starts in the searched text: the box shows CR LF, CR and LF
// each as one paragraph break. Built once per run, on the first look.
bool MatchMarks::BuildIndex() {
  if (indexed_) return showable_;
  indexed_ = true;
  showable_ = false;
  if (!subject_ || box_->isPreview()) return false;
  const char32_t* c = subject_->data();
  const std::size_t n = subject_->size();
  if (n >= MatchList::kUnset) return false;
  std::vector<std::uint32_t> starts{0};
  for (std::size_t i = 0; i < n; ++i) {
    if (c[i] == U'\r') {
      if (i + 1 < n && c[i + 1] == U'\n') ++i;
      starts.push_back(static_cast<std::uint32_t>(i + 1));
    } else if (c[i] == U'\n') {
      starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }
  // A text changed beyond its line breaks (a corrected "[#rn#]", a preview) has other lines.
  if (static_cast<int>(starts.size()) != box_->document()->blockCount()) return false;
  blockStarts_.swap(starts);
  showable_ = true;
  return true;
}

const MatchMarks::Block* MatchMarks::BlockAt(int number) {
  for (const Block& b : blocks_)
    if (b.number == number) return &b;
  const QTextBlock block = box_->document()->findBlockByNumber(number);
  if (!block.isValid() || number >= static_cast<int>(blockStarts_.size())) return nullptr;
  Block b;
  b.number = number;
  b.position = block.position();
  b.first = blockStarts_[number];
  const bool last = number + 1 == static_cast<int>(blockStarts_.size());
  std::uint32_t end = last ? static_cast<std::uint32_t>(subject_->size()) : blockStarts_[number + 1];
  if (!last) {
    const char32_t* c = subject_->data();
    end -= (end >= 2 && c[end - 1] == U'\n' && c[end - 2] == U'\r') ? 2 : 1;
  }
  b.length = end - b.first;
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
  const auto after = std::upper_bound(blockStarts_.begin(), blockStarts_.end(), offset);
  const int number = static_cast<int>(after - blockStarts_.begin()) - 1;
  const Block* b = BlockAt(number);
  if (!b) return -1;
  const std::uint32_t within = offset - b->first;
  // Inside a line break: the break belongs before what follows it.
  if (within > b->length) return b->position + (b->units.empty() ? b->length : b->units.back()) + 1;
  return b->position + static_cast<int>(b->units.empty() ? within : b->units[within]);
}

std::uint32_t MatchMarks::SubjectOffset(const QTextBlock& block, int position) {
  const Block* b = BlockAt(block.blockNumber());
  if (!b) return MatchList::kUnset;
  const int unit = std::max(0, position - b->position);
  if (b->units.empty()) return b->first + std::min<std::uint32_t>(unit, b->length);
  return b->first + static_cast<std::uint32_t>(std::lower_bound(b->units.begin(), b->units.end(), unit) -
                                               b->units.begin());
}

void MatchMarks::Refresh() {
  // Waiting for the drop: this may be inside the document's own change (its layout scrolls).
  if (updating_ || dropPending_) return;
  QList<QTextEdit::ExtraSelection> marks;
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
    bool shows = from != MatchList::kUnset && to != MatchList::kUnset;
    auto mark = [&](std::uint32_t start, std::uint32_t end, int group) {
      if (start == MatchList::kUnset || end <= start || end <= from || start > to) return;
      const int a = DocumentPosition(start);
      const int b = DocumentPosition(end);
      if (a < 0 || b < 0) {
        shows = false;
        return;
      }
      QTextEdit::ExtraSelection s;
      s.cursor = QTextCursor(box_->document());
      s.cursor.setPosition(a);
      s.cursor.setPosition(b, QTextCursor::KeepAnchor);
      s.format.setBackground(MatchColor(group));
      marks << s;
    };
    for (const Source& source : sources_) {
      if (!shows) break;
      const MatchList& list = *source.matches;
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
  shown_ = static_cast<int>(marks.size());
  updating_ = true;
  box_->setExtraSelections(marks);
  updating_ = false;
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
