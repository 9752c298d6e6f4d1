// The bars of an import too large to hold at once, put aside in runs and
// read back code by code, so that the archive takes each code's bars in one
// go, in the order of its keys.
#ifndef DOVAR7_TOOLS_IMPORT_BAR_RUNS_H_
#define DOVAR7_TOOLS_IMPORT_BAR_RUNS_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "store/market_archive.h"
#include "util/file_system.h"

namespace dovar7::tools {

// A daily file lists its bars day by day, code after code; the archive keeps
// them code by code. Writing each batch into the archive as it comes would
// touch a page of every code each time; instead each batch is put aside as a
// run (its bars by code, in the order they came) in a file without a name
// beside the archive, which the system removes with the process, however it
// ends. At the end the runs are read side by side, code by code.
class BarRuns {
 public:
  // Opens the unnamed file in `folder` through `file_system`, which writes
  // the runs and must outlive them. Throws a plain Error naming the
  // folder when it cannot.
  explicit BarRuns(const std::filesystem::path& folder,
                   FileSystem& file_system = DefaultFileSystem());
  ~BarRuns();
  BarRuns(const BarRuns&) = delete;
  BarRuns& operator=(const BarRuns&) = delete;

  // Puts the bars of `batch` aside as one run and empties it.
  void Add(BarBatch& batch);
  bool empty() const { return runs_.empty(); }

  // Calls `take(code, bars)` for every code, ascending, with its bars of all
  // runs in the order they came.
  void ForEachCode(const std::function<void(int code, std::vector<DatedBar>& bars)>& take);

 private:
  struct Run {
    std::uint64_t begin = 0, end = 0;  // byte offsets in the file
  };
  void WriteAll(const std::string& bytes);

  std::filesystem::path folder_;
  FileSystem& fs_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::vector<Run> runs_;
};

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_IMPORT_BAR_RUNS_H_
