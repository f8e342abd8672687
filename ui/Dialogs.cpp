#include "ui/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "core/ProgramText.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

std::unique_ptr<Dialogs>& Current() {
  static std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>();
  return dialogs;
}

QString PathToQString(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// "名称|*.txt;*.htm|全部|*.*" -> "名称 (*.txt *.htm);;全部 (*.*)"
QString ToQtFilter(const std::string& filter) {
  const QStringList parts = ToQString(filter).split(QChar('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QChar(';'), QChar(' '));
    out << parts[i] + QU(" (") + patterns + QU(")");
  }
  return out.join(QU(";;"));
}

}  // namespace

Dialogs& GetDialogs() { return *Current(); }

std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> dialogs) {
  std::unique_ptr<Dialogs> previous = std::move(Current());
  Current() = dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>();
  return previous;
}

int QtDialogs::MessageBox(const std::string& text, const std::string& title, int styleBits, QWidget* owner) {
  QMessageBox box(owner);
  box.setText(ToQString(text));
  box.setWindowTitle(ToQString(title.empty() ? PT("信息：") : title));
  switch (styleBits & 0xF0) {
    case kMbIconError: box.setIcon(QMessageBox::Critical); break;
    case kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case kMbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case kMbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Button {
    QMessageBox::StandardButton button;
    int id;
  };
  std::vector<Button> buttons;
  switch (styleBits & 0xF) {
    case kMbOkCancel: buttons = {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}}; break;
    case kMbYesNoCancel:
      buttons = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
      break;
    case kMbYesNo: buttons = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}}; break;
    default: buttons = {{QMessageBox::Ok, kIdOk}}; break;
  }
  QMessageBox::StandardButtons set;
  for (const Button& b : buttons) set |= b.button;
  box.setStandardButtons(set);
  if (styleBits & (kMbSystemModal | kMbTaskModal)) box.setWindowModality(Qt::ApplicationModal);
  const int pressed = box.exec();
  for (const Button& b : buttons)
    if (pressed == b.button) return b.id;
  return (styleBits & 0xF) == kMbYesNo ? kIdNo : kIdCancel;
}

std::vector<std::filesystem::path> QtDialogs::OpenFiles(const std::string& title, const std::string& filter,
                                                        const std::filesystem::path& startFolder, QWidget* owner) {
  const QStringList files =
      QFileDialog::getOpenFileNames(owner, ToQString(title), PathToQString(startFolder), ToQtFilter(filter));
  std::vector<std::filesystem::path> out;
  for (const QString& f : files) out.emplace_back(f.toStdString());
  return out;
}

std::filesystem::path QtDialogs::ChooseFolder(const std::string& title, const std::filesystem::path& startFolder) {
  const QString folder = QFileDialog::getExistingDirectory(nullptr, ToQString(title), PathToQString(startFolder));
  return folder.isEmpty() ? std::filesystem::path() : std::filesystem::path(folder.toStdString());
}

void QtDialogs::OpenWithShell(const std::string& pathOrAddress) {
  const QString target = ToQString(pathOrAddress);
  const QUrl url = target.contains(QU("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
  QDesktopServices::openUrl(url);
}

void QtDialogs::OpenFolderInFileManager(const std::filesystem::path& folder) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(PathToQString(folder)));
}

}  // namespace zk
