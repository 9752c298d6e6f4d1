// Starts the window in the current folder, presses Execute, and when the run
// is done saves a picture of the window to the file named by the argument.
// With --desktop the window starts in desktop mode, offering the universes of
// the store beside the dates; its report page is written but opened nowhere.
#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "window/main_window.h"

int main(int argc, char** argv) {
  const bool desktop = argc == 3 && std::strcmp(argv[1], "--desktop") == 0;
  if (argc != 2 && !desktop) {
    std::fprintf(stderr, "usage: dovar7_window_shot [--desktop] PICTURE.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QString picture = QString::fromLocal8Bit(argv[argc - 1]);
  dovar7::MainWindow window;
  if (desktop) {
    window.setDesktopMode(true);
    window.setReportOpener(QStringLiteral("true"));
  }
  QObject::connect(
      &window, &dovar7::MainWindow::finished, &app,
      [&](int exit_code) {
        if (exit_code == 0 && !window.grab().save(picture)) exit_code = 1;
        QCoreApplication::exit(exit_code);
      },
      Qt::QueuedConnection);
  window.startUp();
  QTimer::singleShot(500, &window, [&window] {
    if (auto* execute = window.findChild<QPushButton*>(QStringLiteral("cmdExe"))) execute->click();
  });
  return QApplication::exec();
}
