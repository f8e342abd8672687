/*
 * Checks that QtDialogs::OpenWithShell, when the desktop opener fails, shows a notice named 打开失败提示
 * that carries the address and a copy button. Each case writes a fake xdg-open script that exits
 * with a given code, points PATH at that folder only, and waits for every QProcess child of the
 * application to end. An exit code of 3 must give the notice, and clicking 复制 must put the address
 * on the clipboard. An exit code of 0 must give no notice.
 */
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fstream>

#include "core/ProgramText.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Dialogs.h"
#include "ui/Toolkit.h"

namespace zk {
namespace {

QMessageBox* UnopenedNotice() {
  // Matches only a visible top-level QMessageBox with the notice's object name, so a closed notice
  // from an earlier case is not found.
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
      // The inner scope closes the stream, so the script is complete before its permissions are
      // set and before it runs.
      std::ofstream script((bin.path() + "/xdg-open").toStdString());
      script << "#!/bin/sh\nexit " << c.exitCode << "\n";
    }
    QFile::setPermissions(bin.path() + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    // With PATH holding only the temporary folder, the fake script is the xdg-open that is found.
    qputenv("PATH", bin.path().toUtf8());
    QtDialogs().OpenWithShell(PT("https://zkpattern.example.org/下载"));
    // The notice comes, if at all, once the opener has ended.
    ASSERT_TRUE(test::WaitUntil([] {
      for (const QProcess* p : qApp->findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
        if (p->state() != QProcess::NotRunning) return false;
      return true;
    }));
    EXPECT_EQ(UnopenedNotice() != nullptr, c.notice) << c.exitCode;
    if (QMessageBox* box = UnopenedNotice()) {
      EXPECT_NE(box->text().indexOf(QU("https://zkpattern.example.org/下载")), -1);
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QU("复制")) b->click();
      EXPECT_EQ(QApplication::clipboard()->text(), QU("https://zkpattern.example.org/下载"));
    }
  }
  // The PATH saved before the cases is restored for the tests that follow.
  qputenv("PATH", oldPath);
}

}  // namespace
}  // namespace zk
