// A whole run in the window, as a user makes it: start-up in the current
// folder, a press of Execute on the preselected newest day, and the end of
// the program once the result file is written. Run it offscreen
// (QT_QPA_PLATFORM=offscreen); bench/run-bench times it against dovar7-cli.
// A message box is printed instead of shown, and the exit code is the
// window's.
#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>

#include "app/window/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  dovar7::MainWindow window([](QWidget*, const QString& title, const QString& text) {
    std::fprintf(stderr, "[%s] %s\n", title.toUtf8().constData(), text.toUtf8().constData());
  });
  QObject::connect(&window, &dovar7::MainWindow::finished, &app, &QCoreApplication::exit,
                   Qt::QueuedConnection);
  window.startUp();
  auto* execute = window.findChild<QPushButton*>(QStringLiteral("cmdExe"));
  if (execute == nullptr) return 1;
  QTimer::singleShot(0, execute, &QPushButton::click);
  return QApplication::exec();
}
