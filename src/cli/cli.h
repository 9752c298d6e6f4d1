#ifndef DOVAR7_CLI_CLI_H_
#define DOVAR7_CLI_CLI_H_

#include <iosfwd>

#include "util/file_system.h"

namespace dovar7 {

// The screening run without a window, in the working folder (--workdir DIR,
// by default the current one):
// start-up ("driver", "comtype.tbl", calendar), the run at the selected date,
// "DOVar7.TXT". Status lines go to `err`: on a terminal a live progress line
// and one line per hit, otherwise the hits and a closing summary. A batch of
// files that a killed run left half renamed in the working folder (or in the
// folder of --history or --backtest) is completed at the start, silently.
// Writes through `file_system`. Returns the exit status: 0 done, 1 an error
// (number, description and path printed), 2 a usage error.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           bool err_is_terminal, FileSystem& file_system = DefaultFileSystem());

}  // namespace dovar7

#endif  // DOVAR7_CLI_CLI_H_
