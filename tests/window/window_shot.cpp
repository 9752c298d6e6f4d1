// Starts the window in the current folder, presses Execute, and when the run
// is done saves a picture of the window to the file named by the argument.
#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>

#include "window/main_window.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dovar7_window_shot PICTURE.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QString picture = QString::fromLocal8Bit(argv[1]);
  dovar7::MainWindow window;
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
