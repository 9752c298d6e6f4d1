// Runs dovar7-cli in process, in a folder of its own, as a user starts it there.
#ifndef DOVAR7_TESTS_TESTING_CLI_IN_FOLDER_H_
#define DOVAR7_TESTS_TESTING_CLI_IN_FOLDER_H_

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "util/file_system.h"

namespace dovar7::testing {

struct CliRun {
  int status;
  std::string out, err;
};

// Runs dovar7-cli with `args` in the folder `dir`, writing through
// `file_system`, and comes back to the folder it was called in.
inline CliRun RunCliIn(const std::filesystem::path& dir, std::vector<const char*> args,
                       FileSystem& file_system = DefaultFileSystem()) {
  args.insert(args.begin(), "dovar7-cli");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ostringstream out, err;
  const int status =
      RunCli(static_cast<int>(args.size()), args.data(), out, err, false, file_system);
  std::filesystem::current_path(previous);
  return {status, out.str(), err.str()};
}

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_CLI_IN_FOLDER_H_
