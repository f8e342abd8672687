// The controls of the window toolkit, as the program uses them.
#pragma once

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/ListView.h"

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
  // The same two keeping the bytes given instead of a copy: a large result is not held twice.
  void setTextShared(std::shared_ptr<const std::string> programText);
  void setTextInPiecesShared(std::shared_ptr<const std::string> programText);
  bool isPreview() const { return preview_; }
  // Where a paragraph of the document lies in the viewport now.
  QRectF BlockRect(const QTextBlock& block) const {
    return blockBoundingGeometry(block).translated(contentOffset());
  }
  // Replaces the selection (or inserts at the caret).
  void replaceSelection(const std::string& programText);
  // Replaces the whole text as one edit the user can undo (清空, 粘贴): the undo gives back
  // the exact bytes, also those of a text shown only in part.
  void replaceText(const std::string& programText);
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
  mutable const std::string* ownBytes_ = nullptr;  // the bytes the box made itself, which it may reuse
  mutable bool cacheValid_ = true;
  void ShowText();  // cache_ in the document
  bool settingText_ = false;
  bool preview_ = false;
  void SetPreview(bool preview);
  // The bytes an undo or redo of replaceText brings back, taken when the document has
  // changed; `characters` tells that it changed to the text they belong to.
  class ExactStep;
  struct Exact {
    std::shared_ptr<std::string> bytes;
    bool preview = false;
    int characters = 0;
  };
  Exact restored_;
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

}  // namespace zk
