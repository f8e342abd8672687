#include "ui/Toolkit.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QMimeData>

#include "core/ProgramText.h"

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

std::string ClipboardText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data || !data->hasText()) return {};
  return FromQString(data->text());
}

std::string PastedText() {
  const std::string text = ClipboardText();
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  // CR and LF never occur inside a GB18030 character, so bytes can be looked at one by one.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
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
