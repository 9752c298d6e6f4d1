#ifndef DOVAR7_WINDOW_DESKTOP_START_H_
#define DOVAR7_WINDOW_DESKTOP_START_H_

#include <QSettings>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "window/main_window.h"

namespace dovar7 {

// Asks the user for a working folder, starting in `start`; returns it, or an
// empty text when the user cancelled.
using FolderChooser = std::function<QString(const QString& start)>;

// A folder dialog (QFileDialog) titled for the working folder.
QString ChooseFolderInDialog(const QString& start);

// The settings of the desktop start: the user's own, under "dovar7".
std::unique_ptr<QSettings> UserSettings();

// The start of `dovar7 --desktop`, the way the desktop entry starts the
// window. The working folder is `workdir` when given; else the one remembered
// in `settings` when it still holds "driver"; else the one the user picks with
// `choose` (when a pick holds no "driver", a warning box on `window` says so
// and the chooser opens again). `window` starts there in desktop mode
// (MainWindow::setDesktopMode), offering the universes of its store and
// remembering the one chosen in `settings` (MainWindow::setDesktopSettings),
// with the news of a run shown as a desktop notification when `settings` sets
// kNotifyKey (MainWindow::setNotifyAfterRun), and once its start-up succeeded
// the folder is remembered in `settings` as the last one used. `settings`
// must outlive `window`.
// Returns false when the user cancelled the chooser: the window was not
// started and the program ends (with 0).
bool StartOnDesktop(MainWindow& window, const std::optional<std::filesystem::path>& workdir,
                    QSettings& settings, const FolderChooser& choose);

// The settings key of the last working folder used.
inline constexpr const char* kWorkdirKey = "workdir";
// The settings key that shows the evening's news as a desktop notification
// after a run (true; default false).
inline constexpr const char* kNotifyKey = "notify";

}  // namespace dovar7

#endif  // DOVAR7_WINDOW_DESKTOP_START_H_
