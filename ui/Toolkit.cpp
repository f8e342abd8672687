#include "ui/Toolkit.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QMimeData>

#include <functional>
#include <vector>

#include "core/ProgramText.h"
#include "ui/Controls.h"

namespace zk {

QString ToQString(std::string_view programText) {
  std::u16string u = ToUtf16(programText);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

std::string FromQString(const QString& text) {
  return FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

QWidget* FindControl(const QWidget* window, const QString& name) {
  if (!window) return nullptr;
  if (window->objectName() == name) return const_cast<QWidget*>(window);
  return window->findChild<QWidget*>(name);
}

std::string Tag(const QObject* control) {
  return control ? FromQString(control->property("tag").toString()) : std::string();
}

void SetTag(QObject* control, const std::string& programText) {
  if (control) control->setProperty("tag", ToQString(programText));
}

void ProcessPendingEvents(bool force) {
  static QElapsedTimer since;
  if (!force && since.isValid() && since.elapsed() < 10) return;
  // Rows appended since the last time become visible before the window paints.
  ListModel::CommitAll();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  since.start();
}

std::string ClipboardText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data || !data->hasText()) return {};
  return FromQString(data->text());
}

void SetClipboardText(const std::string& programText) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQString(programText));
}

QColor FromColorRef(unsigned colorRef) {
  return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

unsigned ToColorRef(const QColor& color) {
  return static_cast<unsigned>(color.red()) | (static_cast<unsigned>(color.green()) << 8) |
         (static_cast<unsigned>(color.blue()) << 16);
}

}  // namespace zk
