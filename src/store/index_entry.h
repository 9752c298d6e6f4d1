#ifndef DOVAR7_STORE_INDEX_ENTRY_H_
#define DOVAR7_STORE_INDEX_ENTRY_H_

#include <string>
#include <string_view>

#include "store/store_files.h"

namespace dovar7 {

// Fields 2 to 5 of a line of "INDEXA.csv" (code, name, market text, two more).
struct IndexEntryFields {
  std::string index_name;
  std::string market_text;
  std::string fourth_field;
  std::string fifth_field;
};

// Looks `index_code` up in data_path + "INDEXA.csv" (Shift-JIS, one entry a
// line: the first five items of the line, missing trailing items empty,
// further items ignored). Empties fields.index_name; on the first line whose
// first field equals the code exactly (case and blanks included) copies fields
// 2 to 5 into `fields`. Without a match the other three fields keep what the
// caller put there. Throws Error 53 for a missing file. With `files`, the
// store in memory, the file is taken from there.
void FindIndexEntry(const std::string& data_path, std::string_view index_code,
                    IndexEntryFields& fields, const StoreFiles* files = nullptr);

}  // namespace dovar7

#endif  // DOVAR7_STORE_INDEX_ENTRY_H_
