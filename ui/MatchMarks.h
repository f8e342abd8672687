// The matches of the last run, coloured where they are in the text box that was
// searched. Only what is on screen is coloured, found by binary search in the
// run's own match lists, so a million matches cost nothing while scrolling. The
// colours are painted under the box's text, not laid as the box's extra selections:
// the toolkit draws each of those over every line of its paragraph, which on a long
// line with many matches took seconds, and they hold text cursors that an edit of the
// document must not meet half freed.
#pragma once

#include <QColor>
#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

class QTextBlock;

namespace zk {

class MatchOffsets;
class TextBox;
struct LineIndex;

// The background of a whole match (group 0) and of each group; the result table's
// titles of the group columns wear the same colours.
QColor MatchColor(int group);

class MatchMarks : public QObject {
  Q_OBJECT
 public:
  // The marks of a box, made on first use.
  static MatchMarks* Of(TextBox* box);

  struct Source {
    int firstRow = 0;  // the table row of the list's first match
    std::shared_ptr<const MatchOffsets> matches;
  };
  // The matches of a run over a text whose lines are `lines`. A box that shows another
  // text than the one searched (shown in part, or changed by the line break correction
  // beyond the forms of its breaks) is left unmarked.
  void Set(std::shared_ptr<const LineIndex> lines, std::vector<Source> sources);
  void Clear();
  // Selects the whole match of a table row in the box and scrolls to it.
  bool SelectRow(int row);
  // Recomputes the marks of the visible part.
  void Refresh();

  // What is coloured now: document positions [from, to) and the group (0: the match).
  struct Shown {
    int from = 0, to = 0, group = 0;
  };
  const std::vector<Shown>& shown() const { return shownRanges_; }
  // Of the last refresh: the marks laid and the matches looked at.
  int shownMarks() const { return shown_; }
  int examinedMatches() const { return examined_; }
  // What the last Set cost (the line index and the first refresh), in nanoseconds.
  long long setCost() const { return setCost_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit MatchMarks(TextBox* box);
  void Forget();     // the run's data, not what is shown
  void DropShown();  // the marks shown, after an edit
  bool BuildIndex();
  struct Block {
    int number = -1;
    int position = 0;        // in the document
    std::uint32_t first = 0;  // character offset in the subject
    std::uint32_t length = 0;  // characters before the line break
    std::vector<int> units;  // UTF-16 units before each character, when some take two
  };
  const Block* BlockAt(int number);
  // Document position of a character offset; -1 when the box does not show the subject there.
  int DocumentPosition(std::uint32_t offset);
  std::uint32_t SubjectOffset(const QTextBlock& block, int position);
  void Show(std::vector<Shown> marks);
  void Paint();

  TextBox* box_;
  QObject* viewport_ = nullptr;
  std::shared_ptr<const LineIndex> lines_;
  std::vector<Source> sources_;
  bool indexed_ = false;
  bool showable_ = false;
  std::vector<Block> blocks_;  // the few lines a refresh touches
  std::vector<Shown> shownRanges_;
  int shown_ = 0;
  int examined_ = 0;
  bool updating_ = false;
  bool dropPending_ = false;
  long long setCost_ = 0;
  int shownFrom_ = -1;  // the document range the marks were computed for
  int shownTo_ = -1;
};

}  // namespace zk
