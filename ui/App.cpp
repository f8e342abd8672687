#include "ui/App.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

// The toolkit's own texts (Yes/No buttons, the edit boxes' menu) in Chinese, like the window.
void LoadToolkitTranslations() {
  static QTranslator* translator = nullptr;
  if (translator || !QCoreApplication::instance()) return;
  translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
}

}  // namespace

App::App(const std::filesystem::path& runDirectory) : runDirectory_(runDirectory) {
  runState_.runDirectory = runDirectory_;
  LoadToolkitTranslations();
  settings_.SetAlertHandler([this](const std::string& message, int flags, const std::string& title) {
    GetDialogs().MessageBox(message, title, flags, window_.get());
  });
  // The result is not looked at: without its file the store keeps the settings in memory.
  settings_.Init(runDirectory_ / "Zelk·正则星盘.ini", FileStorage);
  window_ = std::make_unique<MainWindow>();
  window_->SetSettings(&settings_);
  window_->Created();
  window_->show();
}

App::~App() {
  window_.reset();
  settings_.Close();
}

QWidget* App::mainWindow() const { return window_.get(); }

}  // namespace zk
