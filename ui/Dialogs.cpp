/*
 * Keeps one process-wide Dialogs object, a QtDialogs made on first use, which GetDialogs hands out
 * and SetDialogs swaps. The Qt side maps the message-box style bits to an icon and buttons and the
 * pressed button back to an id, and wraps the file and folder choosers. Paths and addresses go to
 * the desktop through xdg-open when it is found, run without waiting. When nothing can open the
 * target, a box that does not block shows it so that the user can copy it.
 */
#include "ui/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include "core/ProgramText.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

// A function-local static, so the default QtDialogs comes into being on first use and SetDialogs
// can replace it in place.
std::unique_ptr<Dialogs>& Current() {
  static std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>();
  return dialogs;
}

QString PathToQString(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// "名称|*.txt;*.htm|全部|*.*" -> "名称 (*.txt *.htm);;全部 (*.*)"
QString ToQtFilter(const std::string& filter) {
  // The parts are taken in name/patterns pairs; a trailing name without a pattern part is dropped,
  // because the loop needs both i and i + 1.
  const QStringList parts = ToQString(filter).split(QChar('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QChar(';'), QChar(' '));
    out << parts[i] + QU(" (") + patterns + QU(")");
  }
  return out.join(QU(";;"));
}

// Shows, without waiting, what could not be opened, so that the user can copy it.
void ShowUnopened(const QString& target) {
  // Opened with open() and deleted on close, so the caller goes on at once and the box frees
  // itself.
  auto* box = new QMessageBox(QApplication::activeWindow());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(QU("打开失败提示"));
  box->setWindowTitle(QU("Zelk："));
  box->setIcon(QMessageBox::Warning);
  box->setText(QU("没有找到能打开它的程序。请复制下面的地址，自己打开：\n\n") + target);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPushButton* copy = box->addButton(QU("复制"), QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Close);
  // The target is captured by value because the box and its button outlive this call.
  QObject::connect(copy, &QPushButton::clicked, box, [target] {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(target);
  });
  box->open();
}

// Hands a file or an address to the desktop. xdg-open tells by its exit code whether
// anything could open it; it is not waited for, since it may run a browser in place.
void OpenOnDesktop(const QUrl& url, const QString& shown) {
  const QString opener = QStandardPaths::findExecutable(QU("xdg-open"));
  if (opener.isEmpty()) {
    if (!QDesktopServices::openUrl(url)) ShowUnopened(shown);
    return;
  }
  // Parented to the application so that it is never left without an owner; each handler below
  // deletes it once its outcome is known.
  auto* process = new QProcess(qApp);
  QObject::connect(process, &QProcess::finished, process, [process, shown](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) ShowUnopened(shown);
    process->deleteLater();
  });
  // Only FailedToStart is handled here: a process that never started emits no finished signal,
  // while a crash still reaches the finished handler, so the box is shown once.
  QObject::connect(process, &QProcess::errorOccurred, process, [process, shown](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    ShowUnopened(shown);
    process->deleteLater();
  });
  process->start(opener, {url.isLocalFile() ? url.toLocalFile() : url.toString()});
}

// Room for the whole title: a narrow box would show "Z… :" in its title bar.
void KeepTitleVisible(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  // The title's width plus a fixed 180 pixels becomes the box's minimum width.
  const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 180;
  // A spacer in a new bottom row spanning every column widens the whole grid without moving any
  // existing item.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                grid->columnCount());
}

}  // namespace

Dialogs& GetDialogs() { return *Current(); }

std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> dialogs) {
  std::unique_ptr<Dialogs> previous = std::move(Current());
  // A null argument installs a fresh QtDialogs, so GetDialogs never dereferences an empty pointer.
  Current() = dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>();
  return previous;
}

int QtDialogs::MessageBox(const std::string& text, const std::string& title, int styleBits, QWidget* owner) {
  QMessageBox box(owner);
  box.setText(ToQString(text));
  box.setWindowTitle(ToQString(title.empty() ? PT("信息：") : title));
  // The low four bits choose the buttons and the next four the icon; any other icon value leaves
  // the box without one.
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
  KeepTitleVisible(box);
  // exec returns the standard button that was pressed, which the loop below turns back into the
  // caller's id.
  const int pressed = box.exec();
  for (const Button& b : buttons)
    if (pressed == b.button) return b.id;
  // When no listed button matches, a yes/no box answers No and every other kind answers Cancel.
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
  // A cancelled dialog gives an empty string, which becomes an empty path.
  return folder.isEmpty() ? std::filesystem::path() : std::filesystem::path(folder.toStdString());
}

void QtDialogs::OpenWithShell(const std::string& pathOrAddress) {
  const QString target = ToQString(pathOrAddress);
  const QUrl url = target.contains(QU("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
  OpenOnDesktop(url, target);
}

void QtDialogs::OpenFolderInFileManager(const std::filesystem::path& folder) {
  OpenOnDesktop(QUrl::fromLocalFile(PathToQString(folder)), PathToQString(folder));
}

}  // namespace zk
