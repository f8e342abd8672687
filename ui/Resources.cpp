/*
 * Reads compiled-in Qt resources under the ":/zk/" prefix, as raw bytes or as a picture; a file
 * that cannot be opened gives an empty string.
 */
#include "ui/Resources.h"

#include <QFile>

namespace zk {

namespace {

QString PathOf(const char* name) { return QStringLiteral(":/zk/") + QString::fromUtf8(name); }

}  // namespace

std::string ResourceBytes(const char* name) {
  QFile file(PathOf(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QPixmap ResourcePicture(const char* name) { return QPixmap(PathOf(name)); }

}  // namespace zk
