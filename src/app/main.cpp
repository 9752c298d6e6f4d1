#include <QApplication>
#include <QStyleFactory>

#include "app/window/main_window.h"

// The window program: start-up, the date list, and a run on Execute. The
// window says when the program is done; its exit code is the program's.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // One look on every desktop, so that the coloured buttons keep their colours.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  dovar7::MainWindow window;
  QObject::connect(&window, &dovar7::MainWindow::finished, &app, &QCoreApplication::exit,
                   Qt::QueuedConnection);
  window.startUp();
  return QApplication::exec();
}
