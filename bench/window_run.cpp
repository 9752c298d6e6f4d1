// A whole run in the window, as a user makes it: start-up in the current
// folder, a press of Execute on the preselected newest day, and the end of
// the program once the result file is written. Run it offscreen
// (QT_QPA_PLATFORM=offscreen); bench/run-bench times it against dovar7-cli.
// A message box is printed instead of shown, and the exit code is the
// window's. The time from the press of Execute to the end of the run goes to
// standard error as "run SECONDS s".
#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "window/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  dovar7::MainWindow window([](QWidget*, const QString& title, const QString& text) {
    std::fprintf(stderr, "[%s] %s\n", title.toUtf8().constData(), text.toUtf8().constData());
  });
  std::chrono::steady_clock::time_point pressed;
  QObject::connect(
      &window, &dovar7::MainWindow::finished, &app,
      [&pressed](int code) {
        const std::chrono::duration<double> run = std::chrono::steady_clock::now() - pressed;
        std::fprintf(stderr, "run %.4f s\n", run.count());
        QCoreApplication::exit(code);
      },
      Qt::QueuedConnection);
  window.startUp();
  auto* execute = window.findChild<QPushButton*>(QStringLiteral("cmdExe"));
  if (execute == nullptr) return 1;
  QTimer::singleShot(0, execute, [execute, &pressed] {
    pressed = std::chrono::steady_clock::now();
    execute->click();
  });
  return QApplication::exec();
}
