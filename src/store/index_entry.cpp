/*
 * Searches the Shift-JIS file INDEXA.csv line by line for the index code and copies the four
 * fields that follow it. The file is taken from the in-memory store when the store holds it, and
 * from disk otherwise.
 */
#include "store/index_entry.h"

#include <filesystem>

#include "util/file_bytes.h"
#include "util/shift_jis.h"
#include "util/text_items.h"

namespace dovar7 {

void FindIndexEntry(const std::string& data_path, std::string_view index_code,
                    IndexEntryFields& fields, const StoreFiles* files) {
  fields.index_name.clear();
  const std::filesystem::path path = data_path + "INDEXA.csv";
  std::optional<std::string> held = HeldStoreFile(files, data_path, "INDEXA.csv", IfMissing::kFail);
  const std::string text = SjisToUtf8(held ? *held : ReadFileBytes(path, IfMissing::kFail));
  // One entry a line, so that a line with fewer or more fields than five
  // cannot shift the lines after it.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    TextItemReader line(text.substr(pos, end - pos), path);
    pos = end + 1;
    // A CR LF pair ends one line, and a lone CR or LF ends one too. An empty line gives all-empty
    // items, which match only an empty code.
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    std::string item[5];
    for (std::string& field : item) {
      if (line.AtEnd()) break;
      field = line.ReadItem();
    }
    if (item[0] == index_code) {
      fields = {std::move(item[1]), std::move(item[2]), std::move(item[3]), std::move(item[4])};
      return;
    }
  }
}

}  // namespace dovar7
