#include "ui/ExpressionLibrary.h"

#include <QComboBox>
#include <QListView>

#include <algorithm>

#include "batch/TextEncoding.h"
#include "core/FileAccess.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/Resources.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk {

// ---------------------------------------------------------------- ExpressionLibrary

ExpressionLibrary::ExpressionLibrary(QObject* parent) : QAbstractListModel(parent) {}

std::string_view ExpressionLibrary::name(int i) const {
  if (i < 0 || i >= size()) return {};
  const uint64_t from = i == 0 ? 0 : ends_[2 * i - 1];
  return std::string_view(buffer_).substr(from, ends_[2 * i] - from);
}

std::string_view ExpressionLibrary::expression(int i) const {
  if (i < 0 || i >= size()) return {};
  const uint64_t from = ends_[2 * i];
  return std::string_view(buffer_).substr(from, ends_[2 * i + 1] - from);
}

void ExpressionLibrary::appendListText(std::string_view listText) {
  SplitLibraryText(listText, [this](std::string_view name, std::string_view expression) {
    buffer_.append(name);
    ends_.push_back(buffer_.size());
    buffer_.append(expression);
    ends_.push_back(buffer_.size());
  });
  const int all = static_cast<int>(ends_.size() / 2);
  if (all == rows_) return;
  beginInsertRows({}, rows_, all - 1);
  rows_ = all;
  endInsertRows();
}

int ExpressionLibrary::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

namespace {

// The start of a text as shown: a name of megabytes would freeze the list that draws it.
QString Shown(std::string_view text) {
  // No character takes more than four bytes, so the prefix holds the characters shown.
  constexpr size_t kPrefixBytes = 4 * ExpressionLibrary::kShownCharacters + 4;
  QString shown = ToQString(text.substr(0, kPrefixBytes));
  if (text.size() > kPrefixBytes || shown.size() > ExpressionLibrary::kShownCharacters) {
    shown.truncate(ExpressionLibrary::kShownCharacters);
    if (shown.size() && shown.back().isHighSurrogate()) shown.chop(1);
    shown += QChar(0x2026);
  }
  return shown;
}

}  // namespace

QVariant ExpressionLibrary::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  if (role == Qt::DisplayRole) return Shown(name(index.row()));
  if (role == Qt::ToolTipRole) {
    const std::string_view e = expression(index.row());
    return e.empty() ? QVariant() : QVariant(Shown(e));
  }
  return {};
}

// ---------------------------------------------------------------- the library text

std::filesystem::path CustomLibraryPath(const std::filesystem::path& runDirectory) {
  return runDirectory / "自定义正则.txt";
}

std::string CleanLibraryText(const std::string& fileText) {
  RegexEngine engine;
  // No options given: ignore case and multi-line on, every match replaced.
  engine.Compile(PT("^[　 \\t]*$\\r\\n|^'[^\\r\\n]*$\\r\\n"));
  return engine.Replace(fileText, std::string());
}

void SplitLibraryText(std::string_view listText,
                      const std::function<void(std::string_view name, std::string_view expression)>& entry) {
  size_t start = 0;
  while (start < listText.size()) {
    const size_t end = listText.find("\r\n", start);
    const std::string_view line =
        listText.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const size_t cut = line.find("::");
    std::string_view expression;
    if (cut != std::string_view::npos) {
      expression = line.substr(cut + 2);
      expression = expression.substr(0, expression.find("::"));
    }
    entry(line.substr(0, cut), expression);
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
}

std::string LibraryListText(const std::string& cleanedFileText) {
  return PT("【自定义正则】\r\n") + cleanedFileText + ResourceBytes(kBuiltinLibraryResource);
}

namespace {

bool IsAscii(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Each line with its line break, in order.
template <class Each>
void ForEachLine(std::string_view text, Each&& each) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    each(text.substr(start, end - start));
    start = end;
  }
}

}  // namespace

std::string LibraryFileToProgramText(std::string_view fileBytes) {
  std::string out;
  out.reserve(fileBytes.size());
  ForEachLine(fileBytes, [&](std::string_view line) {
    if (!IsAscii(line) && LooksLikeUtf8(line)) out += ToProgramText(line);
    else out += line;
  });
  return out;
}

std::string AppendToLibrary(const std::filesystem::path& file, const std::string& name, const std::string& expression) {
  const std::string both = name + expression;
  if (both.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return PT("名称和表达式都不能含换行");
  if (name.empty()) return PT("请输入名称");
  if (name[0] == '\'') return PT("名称不能以 ' 开头（那是注释行）");
  if (name.find("::") != std::string::npos || expression.find("::") != std::string::npos)
    return PT("名称和表达式都不能含 ::（那是名称与表达式的分隔）");
  std::string bytes;
  std::error_code error;
  if (std::filesystem::exists(file, error) && !ReadWholeFile(file, bytes)) return PT("无法读取表达式库文件");
  bool utf8 = false;
  ForEachLine(bytes, [&](std::string_view line) {
    if (!IsAscii(line)) utf8 = LooksLikeUtf8(line);
  });
  const std::string entry = PT("\r\n") + name + "::" + expression;
  bytes += utf8 ? ToUtf8(entry) : entry;
  if (!ReplaceFileContents(file, bytes)) return PT("无法写入表达式库文件");
  return {};
}

// ---------------------------------------------------------------- the combo box

namespace {

// The user's file as text: created with the default content when nothing is at its path
// (the result of that write is not looked at), then read up to its first zero byte.
// Empty when there is no run directory or the file cannot be read.
std::string ReadCustomLibrary(const std::filesystem::path& runDirectory) {
  if (runDirectory.empty()) return {};
  const std::filesystem::path path = CustomLibraryPath(runDirectory);
  std::error_code error;
  // When the path cannot even be looked at, nothing is written over whatever is there.
  if (!std::filesystem::exists(path, error) && !error)
    ReplaceFileContents(path, ResourceBytes(kDefaultLibraryResource));
  std::string text;
  if (!ReadWholeFile(path, text)) return {};
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return LibraryFileToProgramText(text);
}

}  // namespace

void LoadExpressionLibrary(QWidget* window, const std::filesystem::path& runDirectory) {
  QComboBox* combo = Control<QComboBox>(window, ctl::组合框经典正则);
  if (!combo) return;
  auto* library = new ExpressionLibrary(combo);
  library->appendListText(LibraryListText(CleanLibraryText(ReadCustomLibrary(runDirectory))));
  // A library of a million lines must not be measured item by item, neither for the box
  // nor for its list.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  if (auto* list = qobject_cast<QListView*>(combo->view())) list->setUniformItemSizes(true);
  // A list under the box, a screen's height at most, in every style (some styles would
  // cover the screen around the current item instead).
  combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
  combo->setMaxVisibleItems(20);
  combo->setModel(library);  // the combo box deletes its own model
  combo->setCurrentIndex(-1);
}

ExpressionLibrary* LibraryOf(const QWidget* window) {
  const QComboBox* combo = Control<QComboBox>(window, ctl::组合框经典正则);
  return combo ? qobject_cast<ExpressionLibrary*>(combo->model()) : nullptr;
}

void InsertLibraryExpression(const std::string& expression) {
  auto* box = qobject_cast<TextBox*>(Runs().insertionTarget.data());
  if (!box) return;
  // A box showing only the start of a huge text cannot take an edit at its caret.
  if (!box->isPreview()) box->replaceSelection(expression);
  box->setFocus(Qt::OtherFocusReason);
}

void BindExpressionLibrary(QWidget* window) {
  QComboBox* combo = Control<QComboBox>(window, ctl::组合框经典正则);
  if (combo) {
    QObject::connect(combo, &QComboBox::activated, combo, [combo] {
      const int i = combo->currentIndex();
      const ExpressionLibrary* library = qobject_cast<const ExpressionLibrary*>(combo->model());
      if (i < 0 || !library || i >= library->size()) return;
      InsertLibraryExpression(std::string(library->expression(i)));
    });
  }
  for (const char* name : {ctl::编辑框提取表达式, ctl::编辑框匹配表达式, ctl::编辑框替换表达式}) {
    TextBox* box = Control<TextBox>(window, name);
    if (!box) continue;
    QObject::connect(box, &TextBox::gotFocus, box, [box] { Runs().insertionTarget = box; });
  }
}

}  // namespace zk
