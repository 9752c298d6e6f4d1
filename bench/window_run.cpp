// A whole run in the window, as a user makes it: start-up in the current
// folder, a press of Execute on the preselected newest day once the window is
// on the screen and painted, and the end of the program once the result file
// is written. Run it on a real X server (bench/run-bench starts Xvfb);
// bench/run-bench times it against dovar7-cli. A message box is printed
// instead of shown, and the exit code is the window's. The time from the
// press of Execute to the end of the run goes to standard error as
// "run SECONDS s".
#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>

#include "window/main_window.h"

namespace {

// How long the window stands on the screen before Execute is pressed, so that
// its first paint is over, as it is when a user presses it.
constexpr int kLookMs = 200;

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  dovar7::MainWindow window(
      [](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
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
  if (!window.startUp()) return QApplication::exec();  // the error box was printed
  auto* execute = window.findChild<QPushButton*>(QStringLiteral("cmdExe"));
  if (execute == nullptr) return 1;
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, &window, [&] {
    if (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) return;
    look.stop();
    QTimer::singleShot(kLookMs, execute, [execute, &pressed] {
      pressed = std::chrono::steady_clock::now();
      execute->click();
    });
  });
  look.start();
  return QApplication::exec();
}
