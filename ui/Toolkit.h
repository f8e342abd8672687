// The one place where the window toolkit meets program text: conversions,
// controls by name, tags and the clipboard.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

namespace zk {

QString ToQString(std::string_view programText);
// The same, as an edit box's document shows it: every line break a single LF.
QString ToDisplayText(std::string_view programText);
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
  w->setProperty("tag", QString());
  w->setGeometry(left, top, width, height);
  return w;
}

std::string Tag(const QObject* control);
void SetTag(QObject* control, const std::string& programText);

std::string ClipboardText();
// The clipboard's text as pasting puts it into a box: every line break CR LF, as
// typed text reads back (Ctrl+V and the paste labels give the same bytes).
std::string PastedText();
// Puts program text on the clipboard, each CR LF pair as LF (a lone CR stays).
void SetClipboardText(const std::string& programText);

// The application's busy cursor while any holder holds it; a holder is any object that
// stands for a piece of work under way (a queued run, a job runner, a text shown in pieces).
void HoldBusyCursor(const void* holder, bool hold);

// Windows colour value 0x00BBGGRR.
QColor FromColorRef(unsigned colorRef);
unsigned ToColorRef(const QColor& color);

}  // namespace zk
