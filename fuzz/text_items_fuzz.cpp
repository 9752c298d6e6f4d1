// The text-item reader on any text: items, numbers and the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/error.h"
#include "util/shift_jis.h"
#include "util/text_items.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  dovar7::TextItemReader reader(dovar7::SjisToUtf8(bytes), "fuzz.txt");
  try {
    for (int i = 0; !reader.AtEnd(); ++i) {
      if (i % 2 == 0) {
        reader.ReadItem();
      } else {
        reader.ReadNumber();
      }
    }
    reader.ReadItem();  // past the end: error 62
  } catch (const dovar7::Error&) {
  }
  return 0;
}
