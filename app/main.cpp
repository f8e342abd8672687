#include <QApplication>
#include <QTimer>

#include "ui/App.h"
#include "ui/DataDirectory.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Names the user's configuration folder (~/.config/zkpattern) and ties the window to the menu entry.
  QCoreApplication::setApplicationName(QStringLiteral("zkpattern"));
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.zkpattern.zkpattern"));
  // Beside the program only when asked, or when a portable copy's files are already there.
  const bool portable = QCoreApplication::arguments().contains(QStringLiteral("--portable"));
  zk::App app(zk::DataDirectory(QCoreApplication::applicationDirPath().toStdString(), portable));
  // For scripts and the install test: start, close the window as a user would (saving), quit.
  if (qEnvironmentVariableIsSet("ZK_QUIT_AFTER_START"))
    QTimer::singleShot(0, app.mainWindow(), [&app] { app.mainWindow()->close(); });
  return application.exec();
}
