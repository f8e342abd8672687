/*
 * Shows a modal dialog for entering or viewing text, and lays it out. ShowTextEntryDialog copies
 * its options into the shared request and builds one TextEntryDialog, which reads that request in
 * its constructor. It runs and deletes the dialog, then reads the shared result that only the OK
 * button fills. openDialog points at the live dialog, so a second call meanwhile returns false,
 * and notices stand over the dialog. LayoutTextEntryDialog sizes the prompt to its estimated text
 * height and stacks the body, the button row and OK and Cancel under it. It runs on every resize
 * and several times while the dialog is set up.
 */
#include "ui/TextEntryDialog.h"

#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "core/FileAccess.h"
#include "core/ProgramText.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

constexpr int kDesignWidth = 495;
constexpr int kDesignHeight = 393;

// Sizes the caller or the user can push anywhere are summed wide and brought
// back into what a widget can hold, so that no sum overflows.
int ToWidgetInt(long long v) {
  // Sums are done in long long and clamped to QWIDGETSIZE_MAX either way. For example, a body
  // width near INT_MAX plus two margins becomes QWIDGETSIZE_MAX rather than wrapping negative.
  return static_cast<int>(std::clamp<long long>(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

QPushButton* AddButton(QWidget* parent, const char* name, QRect r, const char* caption) {
  QPushButton* b = Place<QPushButton>(parent, name, r.x(), r.y(), r.width(), r.height());
  b->setText(QU(caption));
  return b;
}

// The file's bytes up to the first zero byte; nothing when it cannot be read.
std::string ReadUpToZero(const std::filesystem::path& file) {
  std::string text;
  if (!ReadWholeFile(file, text)) return {};
  // find gives npos when there is no zero byte, and min then keeps the whole text.
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

class TextEntryDialog;
// This is set by the constructor and cleared by the destructor; it is null whenever no dialog
// exists.
TextEntryDialog* openDialog = nullptr;

class TextEntryDialog : public QDialog {
 public:
  explicit TextEntryDialog(QWidget* owner);
  ~TextEntryDialog() override { openDialog = nullptr; }

  // Escape, the title bar's close button and the system menu all end here;
  // "取消" and "确定" close through done() without asking.
  void reject() override {
    // Every close path other than Cancel and OK asks first; a refusal leaves the dialog open.
    if (MayClose()) QDialog::reject();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QDialog::resizeEvent(event);
    // The dialog is laid out again on every size change, so the prompt height follows the width.
    LayoutTextEntryDialog(this, margin_);
  }

 private:
  void Created();
  bool MayClose() const;
  void Restore();
  void ImportFilesIntoBody(bool paths);

  // The request as it stood when the dialog was created.
  const TextEntryRequest request_;
  int margin_ = 5;
  TextBox* prompt_;
  TextBox* body_;
  QFrame* row_;
  QPushButton* contents_;
  QPushButton* names_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

TextEntryDialog::TextEntryDialog(QWidget* owner)
    : QDialog(owner ? owner->window() : nullptr), request_(CurrentTextEntryRequest()) {
  openDialog = this;
  setObjectName(QU("文本输入对话框"));
  setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  setGeometry(50, 50, kDesignWidth, kDesignHeight);

  prompt_ = Place<TextBox>(this, "编辑框提示", 13, 8, 395, 33);
  // The prompt holds a placeholder until Created sets the requested prompt.
  prompt_->setText("*");
  prompt_->setReadOnly(true);
  prompt_->setFrameShape(QFrame::NoFrame);
  prompt_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  prompt_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  prompt_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  prompt_->document()->setDocumentMargin(0);
  QPalette plain = prompt_->palette();
  // The read-only prompt takes the window colour as its base, so it reads as plain dialog text.
  plain.setColor(QPalette::Base, plain.color(QPalette::Window));
  prompt_->setPalette(plain);
  // The layout gives the prompt 12 pixels a row: take the largest font whose lines fit.
  QFont promptFont = prompt_->font();
  // Pixel sizes 12 down to 9 are tried. If none has a line spacing of 12 or less, 9 stays.
  for (int pixels = 12; pixels >= 9; --pixels) {
    promptFont.setPixelSize(pixels);
    if (QFontMetrics(promptFont).lineSpacing() <= 12) break;
  }
  prompt_->setFont(promptFont);

  body_ = Place<TextBox>(this, "编辑框正文", 5, 56, 411, 168);
  body_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // The row holds the edit and import buttons, which are placed relative to it and moved with it
  // by the layout.
  row_ = Place<QFrame>(this, "外形框", 8, 320, 336, 34);
  QPushButton* restore = AddButton(row_, "按钮恢复", {0, 5, 51, 24}, "恢复");
  QPushButton* clear = AddButton(row_, "按钮清空", {54, 5, 51, 24}, "清空");
  QPushButton* paste = AddButton(row_, "按钮粘贴", {107, 5, 85, 24}, "粘贴");
  contents_ = AddButton(row_, "按钮文件", {208, 5, 51, 24}, "内容");
  names_ = AddButton(row_, "按钮文件名", {259, 5, 69, 24}, "文件名");
  ok_ = AddButton(this, "按钮确定", {351, 328, 64, 24}, "确定");
  cancel_ = AddButton(this, "按钮取消", {414, 328, 64, 24}, "取消");
  // Otherwise the first button would take Enter whenever the body ignores it.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

  connect(restore, &QPushButton::clicked, this, [this] { Restore(); });
  connect(clear, &QPushButton::clicked, this, [this] { body_->replaceText({}); });
  connect(paste, &QPushButton::clicked, this, [this] { body_->replaceText(PastedText()); });
  connect(contents_, &QPushButton::clicked, this, [this] { ImportFilesIntoBody(false); });
  connect(names_, &QPushButton::clicked, this, [this] { ImportFilesIntoBody(true); });
  // Only this handler sets confirmed, and it writes the body's text to the shared result before
  // closing.
  connect(ok_, &QPushButton::clicked, this, [this] {
    TextEntryResult& result = CurrentTextEntryResult();
    result.text = body_->text();
    result.confirmed = true;
    done(Accepted);
  });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(Rejected); });

  // Created needs every control above to exist.
  Created();
}

void TextEntryDialog::Created() {
  const TextEntryRequest& r = request_;
  // The value 1 shows the contents button, 2 the file-name button and 3 both; any other value
  // hides both.
  contents_->setHidden(r.importButtons != 1 && r.importButtons != 3);
  names_->setHidden(r.importButtons != 2 && r.importButtons != 3);

  prompt_->setText(r.prompt);
  setWindowTitle(ToQString(r.title));
  body_->setText(r.initialText);
  // An input mode of 1 makes the body read-only; view-only below overrides it either way.
  body_->setReadOnly(r.inputMode == 1);

  // A view-only dialog, which is one asked without a result pointer, loses OK and the button row.
  // Its body is greyed and read-only, its prompt is bold, and Cancel becomes the default close
  // button taking Enter.
  if (r.viewOnly) {
    ok_->hide();
    row_->hide();
    QPalette p = body_->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    body_->setPalette(p);
    body_->setReadOnly(true);
    QFont bold = prompt_->font();
    bold.setBold(true);
    prompt_->setFont(bold);
    cancel_->setText(QU("关闭(&G)"));
    cancel_->setDefault(true);
  }

  if (r.scrollBars) {
    // A horizontal bar only means something when lines do not wrap.
    body_->setLineWrapMode(QPlainTextEdit::NoWrap);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }

  // The result is reset here, so a confirmation left by an earlier dialog cannot count for this
  // one.
  CurrentTextEntryResult() = TextEntryResult{};
  // Margins below 1 fall back to 5.
  margin_ = r.margin >= 1 ? r.margin : 5;
  // Resizing a hidden widget delivers no size event before it is shown; lay
  // out now so that the sums below see the prompt at its laid-out height.
  LayoutTextEntryDialog(this, margin_);

  // The window frame is known once the window exists on the screen.
  create();
  // These are the widths of the window frame outside the client area, used when centring.
  const long long frameWidth = frameGeometry().width() - width();
  const long long frameHeight = frameGeometry().height() - height();
  // A zero body width or height keeps the size from the design layout.
  if (r.bodyWidth != 0) {
    // For example, a body width of 400 with a margin of 5 gives a dialog 410 wide.
    resize(ToWidgetInt(r.bodyWidth + 2LL * margin_), height());
    LayoutTextEntryDialog(this, margin_);
  }
  if (r.bodyHeight != 0) {
    // For example, a prompt 12 high, a margin of 5, a body of 200 and an OK button 24 high give 12
    // + 10 + 200 + 15 + 24 = 261.
    const long long client = prompt_->height() + 2LL * margin_ + r.bodyHeight + 3LL * margin_ + ok_->height();
    resize(width(), ToWidgetInt(client));
    LayoutTextEntryDialog(this, margin_);
  }

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    const double outerWidth = static_cast<double>(width() + frameWidth);
    const double outerHeight = static_cast<double>(height() + frameHeight);
    // The outer window is centred on the primary screen, 15 pixels above the true centre. For
    // example, on a 1920×1080 screen an outer size of 505×300 gives left 707 and top 375.
    const long long left = static_cast<long long>(s.width() / 2.0 - outerWidth / 2.0);
    const long long top = static_cast<long long>((s.height() - 30) / 2.0 - outerHeight / 2.0);
    move(ToWidgetInt(s.x() + left), ToWidgetInt(s.y() + top));
  }

  // The window is maximised only after its normal size and place are set.
  if (r.maximised) setWindowState(windowState() | Qt::WindowMaximized);
  body_->setFocus();
}

bool TextEntryDialog::MayClose() const {
  // An unchanged or view-only body closes without asking; otherwise any answer but No closes.
  if (request_.viewOnly || body_->text() == request_.initialText) return true;
  return ShowNotice(PT("内容已被改动，是否要放弃？"), kMbYesNo, {}) != kIdNo;
}

void TextEntryDialog::Restore() {
  // An empty starting text cannot be restored, so the user is told instead and the body stays as
  // it is.
  if (!request_.initialText.empty()) {
    body_->replaceText(request_.initialText);
  } else {
    ShowNotice(PT("启动值为空！"), kMbOk, {});
  }
}

void TextEntryDialog::ImportFilesIntoBody(bool paths) {
  const std::string title = PT("选择多个文件，将导入其") + PT(paths ? "文件路径" : "文件内容");
  const std::vector<std::filesystem::path> files =
      GetDialogs().OpenFiles(title, PT("文本文本|*.txt;*.text;*.ini;*.htn;*.html|全部文件|*.*"), {}, this);
  for (const std::filesystem::path& file : files) {
    // Each chosen file adds its path or its bytes up to the first zero, and a CR LF. A file that
    // cannot be read adds only the CR LF.
    const std::string piece = paths ? PathToProgramText(file) : ReadUpToZero(file);
    body_->setText(body_->text() + piece + "\r\n");
  }
}

}  // namespace

TextEntryRequest& CurrentTextEntryRequest() {
  // The request is shared between ShowTextEntryDialog, which writes it, and the dialog's
  // constructor, which reads it.
  static TextEntryRequest request;
  return request;
}

// The result survives the dialog, so it can be read after the dialog is deleted.
TextEntryResult& CurrentTextEntryResult() {
  static TextEntryResult result;
  return result;
}

bool ShowTextEntryDialog(const TextEntryOptions& o) {
  // Only one dialog at a time: a call while one is open shows nothing.
  if (openDialog) return false;

  TextEntryRequest request;
  // An absent prompt leaves the request's default. An empty one gets an input wording when a
  // result is wanted and a details wording otherwise.
  if (o.prompt) request.prompt = !o.prompt->empty() ? *o.prompt : PT(o.result ? "请输入数据：" : "以下为信息详情：");
  // An absent or empty title becomes "Zelk：".
  request.title = o.title && !o.title->empty() ? *o.title : PT("Zelk：");
  request.initialText = o.initialText;
  request.inputMode = o.inputMode;
  request.bodyWidth = o.bodyWidth;
  request.bodyHeight = o.bodyHeight;
  request.viewOnly = o.result == nullptr;
  request.scrollBars = o.scrollBars;
  request.margin = o.margin;
  request.maximised = o.maximised;
  request.importButtons = o.importButtons;
  CurrentTextEntryRequest() = std::move(request);

  // If the dialog is destroyed while exec runs, the QPointer turns null and the delete below does
  // nothing.
  QPointer<QDialog> dialog = new TextEntryDialog(o.owner);
  dialog->exec();
  delete dialog.data();

  const TextEntryResult& outcome = CurrentTextEntryResult();
  // The caller's string is written only on confirmation and only when a destination was given.
  if (outcome.confirmed && o.result) *o.result = outcome.text;
  return outcome.confirmed;
}

bool ShowTextEntryDialog(const std::string& initialText, const std::optional<std::string>& prompt,
                         const std::optional<std::string>& title, QWidget* owner, std::string* result,
                         int inputMode, bool maximised, int bodyWidth, int bodyHeight, bool scrollBars, int margin,
                         int importButtons) {
  // The arguments are passed in the member order of TextEntryOptions.
  return ShowTextEntryDialog(TextEntryOptions{initialText, prompt, title, owner, result, inputMode, maximised,
                                              bodyWidth, bodyHeight, scrollBars, margin, importButtons});
}

int ShowNotice(const std::string& text, int flags, const std::string& title) {
  int style = flags;
  // A caller's own icon is kept: adding the information bit to it would make another icon.
  if ((style & 0xF0) == 0) style |= kMbIconInformation;
  style |= kMbSystemModal;
  // The notice stands over the open text entry dialog when there is one.
  return GetDialogs().MessageBox(text, title.empty() ? PT("Zelk：") : title, style, openDialog);
}

int EstimateTextHeight(const std::string& text, int width) {
  // Narrower than one cell: a byte a row, rather than a division by zero.
  const int perLine = std::max(1, width / 6);
  long long rows = 0;
  size_t start = 0;
  // An empty text has no line, nor does the empty piece after a final CR LF.
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    const size_t length = (end == std::string::npos ? text.size() : end) - start;
    const float q = static_cast<float>(length) / static_cast<float>(perLine);
    // An empty line still takes a row. For example, a 100-byte line at 66 a row gives q ≈ 1.52,
    // which is 2 rows.
    rows += q == 0.0f ? 1 : static_cast<long long>(std::ceil(q));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // Each row takes 12 pixels, and the total is capped at INT_MAX.
  return static_cast<int>(std::min<long long>(12 * rows, INT_MAX));
}

void LayoutTextEntryDialog(QWidget* dialog, int dialogMargin) {
  auto* prompt = Control<QWidget>(dialog, "编辑框提示");
  auto* body = Control<QWidget>(dialog, "编辑框正文");
  auto* row = Control<QWidget>(dialog, "外形框");
  auto* ok = Control<QWidget>(dialog, "按钮确定");
  auto* cancel = Control<QWidget>(dialog, "按钮取消");
  auto* promptBox = qobject_cast<TextBox*>(prompt);
  // A resize arriving before the controls exist, or a prompt that is not a TextBox, lays out
  // nothing.
  if (!promptBox || !body || !row || !ok || !cancel) return;
  const long long m = dialogMargin;
  const long long wc = dialog->width();
  const long long hc = dialog->height();

  const int h = EstimateTextHeight(promptBox->text(), ToWidgetInt(wc - 2 * m));
  prompt->setGeometry(ToWidgetInt(m), ToWidgetInt(m), ToWidgetInt(wc - 2 * m), h);
  const long long bodyTop = static_cast<long long>(prompt->y()) + prompt->height() + m;
  // The body fills the space between the prompt and the button row, which ends at the dialog's
  // bottom edge.
  body->setGeometry(ToWidgetInt(m), ToWidgetInt(bodyTop), prompt->width(), ToWidgetInt(hc - bodyTop - row->height()));
  row->move(ToWidgetInt(m), ToWidgetInt(static_cast<long long>(body->y()) + body->height()));
  const long long cancelLeft = wc - m - cancel->width();
  // OK and Cancel are centred vertically on the row. Cancel sits flush with the right margin and
  // OK directly to its left.
  const long long buttonTop =
      static_cast<long long>(row->y() + row->height() / 2.0 - cancel->height() / 2.0);
  cancel->move(ToWidgetInt(cancelLeft), ToWidgetInt(buttonTop));
  ok->move(ToWidgetInt(cancelLeft - ok->width()), ToWidgetInt(buttonTop));
}

}  // namespace zk
