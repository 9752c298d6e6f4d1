#ifndef DOVAR7_REPORT_RUN_FILES_H_
#define DOVAR7_REPORT_RUN_FILES_H_

#include <filesystem>

#include "report/report_collector.h"
#include "run/explain_file.h"
#include "run/screening_run.h"
#include "store/search_universe.h"
#include "util/file_system.h"

namespace dovar7 {

// The files a single-date run writes: its result file and, where asked for,
// its explain file and its report page.
struct RunFiles {
  std::filesystem::path result;  // the result file, kResultFileName in the working folder
  // The rows of `explain`, written to explain_path when given.
  const ExplainCsv* explain = nullptr;
  std::filesystem::path explain_path;
  // The report page of `report` (ReportCollector::Json), written to
  // report_path when given.
  const ReportCollector* report = nullptr;
  std::filesystem::path report_path;
};

// Writes the files of `result`, a run over `universe`, that `files` names.
// They change together: each is written beside its place first, and only when
// all are written are they renamed into place, the result last. When any
// fails, every earlier file stays as it was; renames that a kill or a failure
// cut short are completed by CompleteFileBatch of the result's folder. Writes
// through `file_system`. Throws Error as FileBatch does.
void WriteRunFiles(const RunFiles& files, const RunResult& result, const UniverseChoice& universe,
                   FileSystem& file_system = DefaultFileSystem());

}  // namespace dovar7

#endif  // DOVAR7_REPORT_RUN_FILES_H_
