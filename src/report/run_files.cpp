/*
 * Stages the explain file and the report page (when given), then the result file, in one FileBatch
 * in the result's folder. Commit then puts them in place together.
 */
#include "report/run_files.h"

#include "report/report_page.h"
#include "run/result_file.h"
#include "util/file_bytes.h"

namespace dovar7 {

void WriteRunFiles(const RunFiles& files, const RunResult& result, const UniverseChoice& universe,
                   FileSystem& file_system) {
  FileBatch batch(file_system, files.result.parent_path());
  if (files.explain != nullptr) batch.StageReplacing(files.explain_path, files.explain->text());
  if (files.report != nullptr) {
    batch.StageReplacing(files.report_path, ReportPage(files.report->Json(result, universe)));
  }
  batch.StageReplacing(files.result, FormatResultFile(result));
  batch.Commit();
}

}  // namespace dovar7
