#include <unistd.h>

#include <csignal>
#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) {
  // A reader of standard error that has gone, or a file-size limit, makes a
  // write fail with EPIPE or EFBIG instead of killing the run silently: the
  // run still writes its result, and a file that cannot be written is
  // reported as an error.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return dovar7::RunCli(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
