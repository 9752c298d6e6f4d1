/*
 * Picks the working folder for the desktop start and hands it to the window. A given folder is
 * used first. Next comes the one remembered in the settings, if it still holds a regular file
 * "driver". Otherwise the chooser repeats until a pick holds one or the user cancels. The folder
 * is saved back only once the window's start-up succeeds.
 */
#include "window/desktop_start.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <system_error>

namespace dovar7 {
namespace {

// An empty path is refused before the file system is asked, and any file-system error counts as no
// driver.
bool HasDriver(const std::filesystem::path& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_regular_file(folder / "driver", ec);
}

// Turns the text into the local file-name bytes that QFile uses, so that decodeName in TextOf
// reverses it.
std::filesystem::path PathOf(const QString& text) {
  return std::filesystem::path(QFile::encodeName(text).toStdString());
}

QString TextOf(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

QString ChooseFolderInDialog(const QString& start) {
  return QFileDialog::getExistingDirectory(
      nullptr, QString::fromUtf8("作業フォルダを選んでください（driver のあるフォルダ）"), start);
}

std::unique_ptr<QSettings> UserSettings() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QStringLiteral("dovar7"), QStringLiteral("dovar7"));
}

bool StartOnDesktop(MainWindow& window, const std::optional<std::filesystem::path>& workdir,
                    QSettings& settings, const FolderChooser& choose) {
  std::filesystem::path folder;
  if (workdir) {
    folder = *workdir;
  } else {
    // A missing key gives an empty text, hence an empty path, which HasDriver refuses, so the
    // chooser starts in the home folder.
    const std::filesystem::path remembered =
        PathOf(settings.value(QString::fromUtf8(kWorkdirKey)).toString());
    if (HasDriver(remembered)) {
      folder = remembered;
    } else {
      // The chooser starts where the last folder was, or in the home folder.
      QString start = remembered.empty() ? QDir::homePath() : TextOf(remembered.parent_path());
      for (;;) {
        const QString chosen = choose(start);
        if (chosen.isEmpty()) return false;
        folder = PathOf(chosen);
        if (HasDriver(folder)) break;
        window.showBox(QMessageBox::Warning, window.windowTitle(),
                       QString::fromUtf8("このフォルダには driver がありません。\n"
                                         "データストアを指す driver のある作業フォルダを"
                                         "選んでください。\n") +
                           chosen);
        start = chosen;
      }
    }
  }
  window.setDesktopMode(true);
  window.setDesktopSettings(&settings);
  window.setNotifyAfterRun(settings.value(QString::fromUtf8(kNotifyKey), false).toBool());
  // A failed start-up still returns true: the window has shown the error itself, and the folder is
  // not remembered.
  if (window.startUp(folder)) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    // Stored absolute so that a later start from another current folder finds it; if that fails,
    // it is stored as given.
    settings.setValue(QString::fromUtf8(kWorkdirKey), TextOf(ec ? folder : absolute));
    settings.sync();
  }
  return true;
}

}  // namespace dovar7
