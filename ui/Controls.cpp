#include "ui/Controls.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QAbstractUndoItem>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>

#include "core/ProgramText.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

int KeyStateOf(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? kShift : 0) | (m & Qt::ControlModifier ? kCtrl : 0) |
         (m & Qt::AltModifier ? kAlt : 0);
}

// The toolkit's document shows every line break as a paragraph break.
QString ForDisplay(QString text) {
  text.replace(QU("\r\n"), QU("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

}  // namespace

// ---------------------------------------------------------------- Label

Label::Label(QWidget* parent) : QLabel(parent) {}

std::string Label::caption() const { return FromQString(note_.empty() ? QLabel::text() : plain_); }

void Label::setCaption(const std::string& programText) {
  if (note_.empty()) {
    QLabel::setText(ToQString(programText));
    return;
  }
  plain_ = ToQString(programText);
  Render();
}

void Label::setNote(const std::string& note, const std::string& details) {
  if (note.empty()) {
    if (note_.empty()) return;
    note_.clear();
    setTextFormat(Qt::PlainText);
    QLabel::setText(plain_);
    setToolTip({});
    return;
  }
  if (note_.empty()) plain_ = QLabel::text();
  note_ = note;
  setToolTip(ToQString(details));
  Render();
}

void Label::Render() {
  setTextFormat(Qt::RichText);
  QLabel::setText(plain_.toHtmlEscaped() + QU("&nbsp;&nbsp;<span style=\"color:#d00000\">") +
                  ToQString(note_).toHtmlEscaped() + QU("</span>"));
}

void Label::setTextColor(unsigned colorRef) {
  color_ = colorRef;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, FromColorRef(colorRef));
  setPalette(p);
}

void Label::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int keys = KeyStateOf(event->modifiers());
  if (event->button() == Qt::LeftButton) emit leftPressed(at.x(), at.y(), keys);
  else if (event->button() == Qt::RightButton) emit rightPressed(at.x(), at.y(), keys);
  QLabel::mousePressEvent(event);
}

// ---------------------------------------------------------------- TextBox

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(false);
  // Left to right, not told by the text: a line without a letter of either direction
  // (digits, spaces) is otherwise scanned whole at every cursor made and every paint,
  // and a long line of numbers with its marks froze the window for seconds.
  QTextOption option = document()->defaultTextOption();
  option.setTextDirection(Qt::LeftToRight);
  document()->setDefaultTextOption(option);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    Exact restored = std::move(restored_);
    restored_ = {};
    if (restored.bytes && document()->characterCount() == restored.characters) {
      cache_ = std::move(restored.bytes);
      cacheValid_ = true;
      SetPreview(restored.preview);
    } else if (!settingText_) {
      cacheValid_ = false;
    }
  });
}

// On the document's undo stack after a replaceText edit. The document alone would give
// back its own line breaks, and for a text shown in part only the part shown.
class TextBox::ExactStep : public QAbstractUndoItem {
 public:
  ExactStep(TextBox* box, Exact before, Exact after)
      : box_(box), before_(std::move(before)), after_(std::move(after)) {}
  // Runs before the document's text is back: the box takes the bytes once it is.
  void undo() override {
    if (box_) box_->restored_ = before_;
  }
  void redo() override {
    if (box_) box_->restored_ = after_;
  }

 private:
  QPointer<TextBox> box_;
  Exact before_;
  Exact after_;
};

std::string TextBox::text() const { return *textShared(); }

std::shared_ptr<const std::string> TextBox::textShared() const {
  if (!cacheValid_) {
    const QString t = toPlainText();
    cache_ = std::make_shared<std::string>(
        FromUtf16Lines(std::u16string_view(reinterpret_cast<const char16_t*>(t.utf16()), t.size())));
    ownBytes_ = cache_.get();
    cacheValid_ = true;
  }
  return cache_;
}

namespace {

bool NeedsPreview(const std::string& text) {
  if (text.size() > TextBox::kFullDisplayLimit) return true;
  size_t lineStart = 0;
  size_t lines = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      if (i - lineStart > TextBox::kLongLineLimit || ++lines > TextBox::kLineLimit) return true;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lineStart = i + 1;
    }
  }
  return false;
}

// The start of the text, with very long lines broken for display only.
QString PreviewOf(const std::string& text) {
  QString head = ToDisplayText(std::string_view(text).substr(0, TextBox::kPreviewBytes));
  QString shown;
  shown.reserve(head.size() + head.size() / 1000 + 200);
  int column = 0;
  for (QChar c : head) {
    if (c == QChar('\n')) column = 0;
    else if (++column > 2000) {
      shown += QChar('\n');
      column = 1;
    }
    shown += c;
  }
  const double megabytes = static_cast<double>(text.size()) / (1 << 20);
  shown += QU("\n……\n【全文共 %1 字节（%2 MB），太大，这里只显示开头部分，不能直接编辑；提取、替换与复制使用全文。】")
               .arg(static_cast<qulonglong>(text.size()))
               .arg(megabytes, 0, 'f', 1);
  return shown;
}

}  // namespace

TextBox::~TextBox() { EndPieces(); }

void TextBox::setText(const std::string& programText) {
  EndPieces();
  // Into the old bytes' room when no run holds them: a fresh block of a large text
  // costs its page faults again.
  if (cache_.use_count() == 1 && cache_.get() == ownBytes_) {
    *cache_ = programText;
  } else {
    cache_ = std::make_shared<std::string>(programText);
    ownBytes_ = cache_.get();
  }
  ShowText();
}

void TextBox::setTextShared(std::shared_ptr<const std::string> programText) {
  EndPieces();
  // Only read from here on: ownBytes_ keeps them from being reused in place.
  cache_ = std::const_pointer_cast<std::string>(programText ? std::move(programText)
                                                            : std::make_shared<const std::string>());
  ShowText();
}

void TextBox::ShowText() {
  const std::shared_ptr<const std::string> keep = cache_;  // whatever the document's signals do
  const std::string& programText = *keep;
  cacheValid_ = true;
  settingText_ = true;
  const bool preview = NeedsPreview(programText);
  SetPreview(preview);
  // Laying out a document costs about a second for 10 MB: a restored sample, or one on
  // the tab not shown, is laid out when its box is first shown, and the window opens at once.
  const bool defer = !preview && programText.size() >= kDeferredDisplayBytes && !isVisible();
  if (defer != displayPending_) {
    displayPending_ = defer;
    setReadOnly(defer || preview_);  // nothing to edit until the text is there
    setPlaceholderText(defer ? QU("正在显示文本……") : QString());
  }
  setPlainText(defer ? QString() : preview ? PreviewOf(programText) : ToDisplayText(programText));
  settingText_ = false;
}

void TextBox::SetPreview(bool preview) {
  if (preview == preview_) return;
  preview_ = preview;
  setReadOnly(preview || displayPending_);
  QPalette p = palette();
  p.setColor(QPalette::Base, preview ? palette().color(QPalette::Window) : QPalette().color(QPalette::Base));
  setPalette(p);
}

void TextBox::replaceText(const std::string& programText) {
  Display();
  while (pieceShown_ != 0) ShowNextPiece(pieceGeneration_);
  textShared();  // the bytes as they are now, for the undo
  if (*cache_ == programText) return;
  Exact before{cache_, preview_, document()->characterCount()};
  Exact after{std::make_shared<std::string>(programText), NeedsPreview(programText), 0};
  QTextCursor edit(document());
  edit.beginEditBlock();
  edit.select(QTextCursor::Document);
  settingText_ = true;
  if (programText.empty()) edit.removeSelectedText();
  else edit.insertText(after.preview ? PreviewOf(programText) : ToDisplayText(programText));
  after.characters = document()->characterCount();
  cache_ = after.bytes;
  cacheValid_ = true;
  SetPreview(after.preview);
  // Last in the step, so that typing afterwards is never merged into it.
  document()->appendUndoItem(new ExactStep(this, std::move(before), std::move(after)));
  edit.endEditBlock();
  settingText_ = false;
}

namespace {

// The end of the line break that ends `lines` lines from `from`; the size when it has fewer.
size_t AfterLines(const std::string& text, size_t from, size_t lines) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      if (--lines == 0) return i + 1;
  }
  return text.size();
}

}  // namespace

void TextBox::setTextInPieces(const std::string& programText) {
  setTextInPiecesShared(std::make_shared<const std::string>(programText));
}

void TextBox::setTextInPiecesShared(std::shared_ptr<const std::string> programText) {
  if (!programText) programText = std::make_shared<const std::string>();
  const size_t first = AfterLines(*programText, 0, kLinesAtOnce);
  if (first == programText->size() || !isVisible() || NeedsPreview(*programText)) return setTextShared(std::move(programText));
  setText(programText->substr(0, first));
  cache_ = std::const_pointer_cast<std::string>(std::move(programText));
  pieceShown_ = first;
  setReadOnly(true);
  HoldBusyCursor(this, true);
  QMetaObject::invokeMethod(this, [this, g = pieceGeneration_] { ShowNextPiece(g); }, Qt::QueuedConnection);
}

void TextBox::ShowNextPiece(unsigned generation) {
  if (generation != pieceGeneration_ || pieceShown_ == 0) return;
  const size_t end = AfterLines(*cache_, pieceShown_, kLinesAtOnce);
  {
    const QSignalBlocker quiet(this);  // the text was set before: no edit, no run
    settingText_ = true;
    const bool undo = document()->isUndoRedoEnabled();
    document()->setUndoRedoEnabled(false);
    QTextCursor at(document());
    at.movePosition(QTextCursor::End);
    at.insertText(ToDisplayText(std::string_view(*cache_).substr(pieceShown_, end - pieceShown_)));
    document()->setUndoRedoEnabled(undo);
    settingText_ = false;
  }
  pieceShown_ = end;
  if (end < cache_->size()) {
    QMetaObject::invokeMethod(this, [this, generation] { ShowNextPiece(generation); }, Qt::QueuedConnection);
    return;
  }
  setReadOnly(preview_);
  EndPieces();
}

void TextBox::EndPieces() {
  ++pieceGeneration_;
  if (pieceShown_ == 0) return;
  pieceShown_ = 0;
  setReadOnly(preview_);
  HoldBusyCursor(this, false);
}

void TextBox::Display() {
  if (!displayPending_) return;
  displayPending_ = false;
  const QSignalBlocker quiet(this);  // the text set before: no edit, no run
  settingText_ = true;
  setReadOnly(preview_);
  setPlaceholderText(QString());
  setPlainText(ToDisplayText(*cache_));
  settingText_ = false;
}

void TextBox::showEvent(QShowEvent* event) {
  QPlainTextEdit::showEvent(event);
  if (displayPending_) QMetaObject::invokeMethod(this, &TextBox::Display, Qt::QueuedConnection);
}

void TextBox::replaceSelection(const std::string& programText) {
  Display();
  textCursor().insertText(ToDisplayText(programText));
}

void TextBox::setProblem(const std::string& explanation, const std::vector<size_t>& byteOffsets) {
  if (explanation.empty() && problem_.empty()) return;
  problem_ = explanation;
  setToolTip(ToQString(explanation));
  QList<QTextEdit::ExtraSelection> marks;
  if (!explanation.empty() && !preview_) {
    const std::string whole = text();
    const int last = std::max(0, document()->characterCount() - 2);  // the final paragraph end is not a character
    for (size_t offset : byteOffsets) {
      const std::string_view before = std::string_view(whole).substr(0, std::min(offset, whole.size()));
      const int at = std::min(static_cast<int>(ToDisplayText(before).size()), last);
      QTextEdit::ExtraSelection mark;
      mark.cursor = QTextCursor(document());
      mark.cursor.setPosition(at);
      mark.cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
      mark.format.setBackground(QColor(0xFF, 0xC8, 0xC8));
      mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
      mark.format.setUnderlineColor(QColor(0xD0, 0, 0));
      marks << mark;
    }
  }
  setExtraSelections(marks);
  setStyleSheet(explanation.empty() ? QString() : QU("QPlainTextEdit { border: 2px solid #d00000; }"));
}

int TextBox::minimumUsableHeight() const {
  return fontMetrics().lineSpacing() + 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin()) + 2;
}

void TextBox::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  emit gotFocus();
}

void TextBox::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  Display();
  const QString pasted = ForDisplay(source->text());
  if (!preview_ && pasted.size() < 0x10000 && pasted.count(QChar('\n')) * qsizetype(kLongLineLimit) >= pasted.size()) {
    textCursor().insertText(pasted);
    return;
  }
  // Large: build the whole text and set it, which also decides whether the document can carry it.
  const QTextCursor cursor = textCursor();
  QString whole = toPlainText();
  whole.replace(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), pasted);
  whole.replace(QChar('\n'), QU("\r\n"));
  replaceText(FromQString(whole));
}

// ---------------------------------------------------------------- LineBox

LineBox::LineBox(QWidget* parent) : QLineEdit(parent) {}

std::string LineBox::text() const {
  const QString now = QLineEdit::text();
  if (now != cachedFor_) {
    cache_ = FromQString(now);
    cachedFor_ = now;
  }
  return cache_;
}

void LineBox::setText(const std::string& programText) {
  cache_ = programText;
  cachedFor_ = ToQString(programText);
  QLineEdit::setText(cachedFor_);
  cachedFor_ = QLineEdit::text();
}

// ---------------------------------------------------------------- SplitterBar

SplitterBar::SplitterBar(QWidget* parent) : QWidget(parent) { setCursor(Qt::SizeVerCursor); }

void SplitterBar::setDragLimits(int minimumTop, int maximumTop) {
  minimumTop_ = minimumTop;
  maximumTop_ = maximumTop;
}

void SplitterBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  grabOffset_ = event->position().toPoint().y();
  dragTop_ = y();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event) {
  if (grabOffset_ < 0 || !parentWidget()) return;
  const int inParent = mapToParent(event->position().toPoint()).y() - grabOffset_;
  int low = std::max(0, minimumTop_);
  int high = std::min(parentWidget()->height() - height(), maximumTop_);
  // No room to move in: the bar stays where it is.
  if (high < low) low = high = y();
  dragTop_ = std::clamp(inParent, low, high);
  if (!shadow_) {
    shadow_ = new QWidget(parentWidget());
    shadow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    shadow_->setAutoFillBackground(true);
    QPalette p = shadow_->palette();
    p.setColor(QPalette::Window, QColor(0x2B, 0x6C, 0xB0, 0x90));
    shadow_->setPalette(p);
  }
  shadow_->setGeometry(x(), dragTop_ + height() / 2 - 2, width(), 4);
  shadow_->show();
  shadow_->raise();
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event) {
  if (grabOffset_ < 0 || event->button() != Qt::LeftButton) return;
  grabOffset_ = -1;
  delete shadow_;
  shadow_ = nullptr;
  if (dragTop_ != y()) emit dragged(y(), dragTop_);
}

void SplitterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int mid = height() / 2;
  p.setPen(palette().color(QPalette::Mid));
  for (int x = width() / 2 - 12; x <= width() / 2 + 12; x += 4) p.drawPoint(x, mid);
}

// ---------------------------------------------------------------- ColorPicker

ColorPicker::ColorPicker(QWidget* parent) : QWidget(parent) {}

void ColorPicker::setColorRef(unsigned colorRef) {
  color_ = colorRef & 0xFFFFFF;
  update();
}

void ColorPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect().adjusted(1, 1, -1, -1), FromColorRef(color_));
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace zk
