#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "core/ProgramText.h"
#include "ui/Dialogs.h"
#include "ui/Toolkit.h"

namespace zk {
namespace {

QMessageBox* UnopenedNotice() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == QU("打开失败提示") && box->isVisible())
      return box;
  return nullptr;
}

// When nothing on the desktop can open an address, the user gets it to copy instead of silence.
TEST(QtDialogs, AddressNobodyCanOpenIsShownToCopy) {
  QTemporaryDir bin;
  const QByteArray oldPath = qgetenv("PATH");
  const struct {
    int exitCode;
    bool notice;
  } cases[] = {{3, true}, {0, false}};
  for (const auto& c : cases) {
    {
      std::ofstream script((bin.path() + "/xdg-open").toStdString());
      script << "#!/bin/sh\nexit " << c.exitCode << "\n";
    }
    QFile::setPermissions(bin.path() + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    qputenv("PATH", bin.path().toUtf8());
    QtDialogs().OpenWithShell(PT("https://zkpattern.example.org/下载"));
    const bool shown = QTest::qWaitFor([] { return UnopenedNotice() != nullptr; }, 3000);
    EXPECT_EQ(shown, c.notice) << c.exitCode;
    if (QMessageBox* box = UnopenedNotice()) {
      EXPECT_NE(box->text().indexOf(QU("https://zkpattern.example.org/下载")), -1);
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QU("复制")) b->click();
      EXPECT_EQ(QApplication::clipboard()->text(), QU("https://zkpattern.example.org/下载"));
    }
  }
  qputenv("PATH", oldPath);
}

}  // namespace
}  // namespace zk
