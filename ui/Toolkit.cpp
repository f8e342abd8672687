#include "ui/Toolkit.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QMimeData>

#include <set>

#include "core/Gb18030.h"
#include "core/ProgramText.h"

namespace zk {

namespace {

// Decodes straight into the QString's own buffer: a text of many megabytes is set
// in a box without a second copy. With foldLineBreaks, CR LF and CR become LF.
QString Decode(std::string_view programText, bool foldLineBreaks) {
  // Never more UTF-16 units than bytes: one byte gives at most one unit, a four-byte code at most two.
  QString out(static_cast<qsizetype>(programText.size()), Qt::Uninitialized);
  char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
  char16_t* dst = begin;
  bool afterCr = false;
  gb18030::DecodeEach(programText, [&](char32_t c) {
    if (foldLineBreaks) {
      const bool lf = c == U'\n';
      if (lf && afterCr) {
        afterCr = false;
        return;
      }
      afterCr = c == U'\r';
      if (afterCr) c = U'\n';
    }
    if (c < 0x10000) {
      *dst++ = static_cast<char16_t>(c);
    } else {
      c -= 0x10000;
      *dst++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *dst++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  });
  out.truncate(dst - begin);
  return out;
}

}  // namespace

QString ToQString(std::string_view programText) { return Decode(programText, false); }

QString ToDisplayText(std::string_view programText) { return Decode(programText, true); }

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
  // Linux programs take LF: a pasted script or diff must not gain a CR on every line.
  // A lone CR is part of the text and stays.
  std::string text;
  text.reserve(programText.size());
  for (std::size_t i = 0; i < programText.size(); ++i)
    if (!(programText[i] == '\r' && i + 1 < programText.size() && programText[i + 1] == '\n')) text += programText[i];
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQString(text));
}

QColor FromColorRef(unsigned colorRef) {
  return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

unsigned ToColorRef(const QColor& color) {
  return static_cast<unsigned>(color.red()) | (static_cast<unsigned>(color.green()) << 8) |
         (static_cast<unsigned>(color.blue()) << 16);
}

void HoldBusyCursor(const void* holder, bool hold) {
  static std::set<const void*> holders;
  const bool before = !holders.empty();
  if (hold) holders.insert(holder);
  else holders.erase(holder);
  const bool after = !holders.empty();
  if (after == before) return;
  if (after) QApplication::setOverrideCursor(Qt::BusyCursor);
  else QApplication::restoreOverrideCursor();
}

}  // namespace zk
