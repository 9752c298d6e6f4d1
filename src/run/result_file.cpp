/*
 * Renders a run's hits as the Shift-JIS result file, building it in UTF-8 first, and writes it by
 * replacing the file in one step.
 */
#include "run/result_file.h"

#include "util/file_bytes.h"
#include "util/number_text.h"
#include "util/shift_jis.h"

namespace dovar7 {

std::string FormatResultFile(const RunResult& result) {
  std::string text = NumberText(result.search_date) + " \r\n";
  text += NumberText(static_cast<int>(result.hits.size())) + " \r\n";
  int h = 0;
  for (const Hit& hit : result.hits) {
    // Hits are numbered from 1 in list order. The close uses single-precision digits and the
    // volume uses double-precision digits.
    text += std::to_string(++h) + ",\"" + hit.code + "\",\"" + hit.name + "\",\"" + hit.market +
            "\"," + GeneralNumber(hit.close, kSingleDigits, true) + "," +
            GeneralNumber(hit.volume, kDoubleDigits, true) + "," + std::to_string(hit.reserved) +
            "\r\n";
  }
  return Utf8ToSjis(text);
}

void WriteResultFile(const std::filesystem::path& path, const RunResult& result) {
  ReplaceFileAtomically(path, FormatResultFile(result));
}

}  // namespace dovar7
