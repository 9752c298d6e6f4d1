#include <QApplication>
#include <QStyleFactory>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/window/main_window.h"
#include "util/command_line.h"

namespace {

struct Options {
  std::optional<std::filesystem::path> workdir;
  bool version = false;
};

// Declares the window program's own options; the rest go to Qt.
void DeclareOptions(CLI::App& app, Options& options) {
  app.add_option_function<std::string>(
         "--workdir",
         [&options](const std::string& v) {
           if (v.empty()) throw dovar7::UsageError("--workdir needs a folder");
           options.workdir = v;
         },
         "the working folder, with \"driver\" and DOVar7.TXT (default: the\n"
         "current folder); a relative store path in \"driver\" is taken from it")
      ->type_name("DIR");
  app.add_flag("--version", options.version, "show the version and exit");
}

}  // namespace

// The window program: start-up, the date list, and a run on Execute. The
// window says when the program is done; its exit code is the program's.
int main(int argc, char** argv) {
  // Write errors (a closed standard error, a file-size limit) are reported
  // as errors of that file, not by a signal that ends the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // The options are read before Qt starts, so that --help and --version print
  // without a display.
  Options options;
  CLI::App command_line(
      "Screens the data store named by \"driver\" in the working folder for sell candidates\n"
      "in a window: pick the day and the universe, then \"実行\".",
      "dovar7");
  dovar7::SetUpCommandLine(command_line, "dovar7 [OPTION]... [Qt option]...");
  command_line.footer("Exit status: 0 done, 1 an error, 2 a wrong option.");
  DeclareOptions(command_line, options);
  dovar7::ParsedCommandLine parsed;
  try {
    parsed = dovar7::ParseCommandLine(command_line, argc, argv, dovar7::UnknownOptions::kKeep);
  } catch (const dovar7::UsageError& e) {
    std::fprintf(stderr, "dovar7: %s\nTry 'dovar7 --help' for more information.\n", e.what());
    return 2;
  }
  if (parsed.help) {
    std::fputs(command_line.help().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("dovar7 %s\n", DOVAR7_VERSION);
    return 0;
  }
  if (options.workdir) {
    std::error_code ec;
    std::filesystem::current_path(*options.workdir, ec);
    if (ec) {
      std::fprintf(stderr, "dovar7: %s: %s\n", options.workdir->c_str(), ec.message().c_str());
      return 1;
    }
  }

  // Qt reads its own options (-platform, -style ...) from what is left.
  std::vector<char*> qt_argv{argv[0]};
  for (std::string& arg : parsed.operands) qt_argv.push_back(arg.data());
  qt_argv.push_back(nullptr);
  int qt_argc = static_cast<int>(qt_argv.size()) - 1;
  QApplication app(qt_argc, qt_argv.data());
  // One look on every desktop, so that the coloured buttons keep their colours.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  dovar7::MainWindow window;
  QObject::connect(&window, &dovar7::MainWindow::finished, &app, &QCoreApplication::exit,
                   Qt::QueuedConnection);
  window.startUp();
  return QApplication::exec();
}
