#include <QApplication>

#include "ui/App.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  zk::App app(QCoreApplication::applicationDirPath().toStdString());
  return application.exec();
}
