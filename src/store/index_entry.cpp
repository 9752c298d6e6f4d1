#include "store/index_entry.h"

#include "util/text_items.h"

namespace dovar7 {

void FindIndexEntry(const std::string& data_path, std::string_view index_code,
                    IndexEntryFields& fields) {
  fields.index_name.clear();
  TextItemReader reader = TextItemReader::Open(data_path + "INDEXA.csv");
  while (!reader.AtEnd()) {
    std::string line[5];
    for (std::string& field : line) field = reader.ReadItem();
    if (line[0] == index_code) {
      fields = {std::move(line[1]), std::move(line[2]), std::move(line[3]), std::move(line[4])};
      return;
    }
  }
}

}  // namespace dovar7
