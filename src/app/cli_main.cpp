/*
 * Calls RunCli with standard output and standard error, and draws progress only when standard
 * error is a terminal.
 */
#include <unistd.h>

#include <iostream>

#include "app/cli.h"

int main(int argc, char** argv) {
  return dovar7::RunCli(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
