#include <QApplication>
#include <QStandardPaths>
#include <QStyleFactory>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/window_options.h"
#include "window/desktop_start.h"
#include "window/main_window.h"

// The window program: start-up, the date list, and a run on Execute. The
// window says when the program is done; its exit code is the program's.
int main(int argc, char** argv) {
  // Write errors (a closed standard error, a file-size limit) are reported
  // as errors of that file, not by a signal that ends the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // The options are read before Qt starts, so that --help and --version print
  // without a display.
  dovar7::WindowCommandLine options = dovar7::ParseWindowCommandLine(argc, argv);
  if (options.exit_status) return *options.exit_status;
  // The desktop start hands its folder to the window, which shows its errors
  // in boxes; the current folder stays as it is.
  if (options.workdir && !options.desktop) {
    std::error_code ec;
    std::filesystem::current_path(*options.workdir, ec);
    if (ec) {
      std::fprintf(stderr, "dovar7: %s: %s\n", options.workdir->c_str(), ec.message().c_str());
      return 1;
    }
  }

  // Qt reads its own options (-platform, -style ...) from what is left.
  std::vector<char*> qt_argv{argv[0]};
  for (std::string& arg : options.qt_arguments) qt_argv.push_back(arg.data());
  qt_argv.push_back(nullptr);
  int qt_argc = static_cast<int>(qt_argv.size()) - 1;
  QApplication app(qt_argc, qt_argv.data());
  // One look on every desktop, so that the coloured buttons keep their colours.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Desktop mode: outlives the window, which remembers the universe chosen in it.
  std::unique_ptr<QSettings> settings;
  dovar7::MainWindow window;
  QObject::connect(&window, &dovar7::MainWindow::finished, &app, &QCoreApplication::exit,
                   Qt::QueuedConnection);
  if (options.desktop) {
    // The desktop's own opener, waited for, so that a browser that refuses to
    // start is told; without one Qt opens the page as it can.
    window.setReportOpener(QStandardPaths::findExecutable(QStringLiteral("xdg-open")));
    settings = dovar7::UserSettings();
    if (!dovar7::StartOnDesktop(window, options.workdir, *settings, dovar7::ChooseFolderInDialog)) {
      return 0;  // no folder chosen
    }
  } else {
    window.startUp();
  }
  return QApplication::exec();
}
