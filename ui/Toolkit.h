// The one place where the window toolkit meets program text: conversions,
// controls by name, tags, the event pump and the clipboard.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

namespace zk {

QString ToQString(std::string_view programText);
std::string FromQString(const QString& text);
// A UTF-8 literal straight to a QString.
inline QString QU(const char* utf8) { return QString::fromUtf8(utf8); }

// The control named `name` (program text or UTF-8 literal) anywhere below `window`.
QWidget* FindControl(const QWidget* window, const QString& name);
template <class T>
T* Control(const QWidget* window, const char* utf8Name) {
  return qobject_cast<T*>(FindControl(window, QU(utf8Name)));
}

// A new control of kind T named `utf8Name` at its design place in `parent`.
template <class T>
T* Place(QWidget* parent, const char* utf8Name, int left, int top, int width, int height) {
  T* w = new T(parent);
  w->setObjectName(QU(utf8Name));
  w->setGeometry(left, top, width, height);
  return w;
}

std::string Tag(const QObject* control);
void SetTag(QObject* control, const std::string& programText);

// Lets the window work. Skips the actual processing when it ran less than
// about 10 ms ago unless forced; callers test their flags after every call.
void ProcessPendingEvents(bool force = false);

std::string ClipboardText();
void SetClipboardText(const std::string& programText);

// Windows colour value 0x00BBGGRR.
QColor FromColorRef(unsigned colorRef);
unsigned ToColorRef(const QColor& color);

}  // namespace zk
