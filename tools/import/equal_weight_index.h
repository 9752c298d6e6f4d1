// The stand-in for the reference instrument when imported data lack it.
#ifndef DOVAR7_TOOLS_IMPORT_EQUAL_WEIGHT_INDEX_H_
#define DOVAR7_TOOLS_IMPORT_EQUAL_WEIGHT_INDEX_H_

#include <cstdint>
#include <vector>

#include "import/csv_rows.h"
#include "store/bar_file.h"

namespace dovar7::tools {

// The daily bars of the equal-weight index of `rows` (sorted by code, then
// date), one per trading day of `trading_days`: each day the index moves by
// the mean of the day's close-to-previous-close ratios of all instruments
// traded that day (split-adjusted), starting at 1000; its volume is the sum of
// the day's volumes. Days before the first row and after the last are empty.
std::vector<BarRecord> EqualWeightIndex(const std::vector<DailyRow>& rows,
                                        const std::vector<std::int32_t>& trading_days);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_IMPORT_EQUAL_WEIGHT_INDEX_H_
