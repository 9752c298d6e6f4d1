// The checks every import makes of the bars it brought: faults of the data
// that no single line shows, found in a code's closes from day to day. The
// bars stay as they are; the faults are kept in the archive as DataWarnings,
// for the reports to mark, and told once.
#ifndef DOVAR7_TOOLS_IMPORT_DATA_CHECKS_H_
#define DOVAR7_TOOLS_IMPORT_DATA_CHECKS_H_

#include <cstdint>
#include <span>
#include <vector>

#include "store/market_archive.h"

namespace dovar7::tools {

// A split is borne out when the close across its flagged day, put on the new
// scale, moved by less than this factor either way (up to x1.4, down to
// /1.4). A split flagged on the wrong day moves it by its whole ratio: the
// ratio of a 1:2 split (2) is far beyond; one of 1:1.4 or less cannot be told
// from a move of the market and is never warned.
inline constexpr double kSplitTolerance = 1.4;
// A close that moves from one day with trade to the next by this factor or
// more (x2, or /2) without a split there is a jump.
inline constexpr double kJumpFactor = 2.0;
// A jump reverses when, within this many days with trade after it, a close
// gets back to within the square root of the jump of the close before it
// (for x2: within x1.41) with no split in between.
inline constexpr int kReversalDays = 3;

// Returns the faults of the daily bars `bars` of `code` (by day, as the
// archive holds them), by day:
//   - a split (a bar whose split rate r is not 0, and 1 + r / 100 > 0: as
//     AdjustForSplits reads it, the first day on the new scale) that the
//     closes do not bear out: the close of the last day with trade before the
//     flagged day against the first on or after it, times 1 + r / 100, is
//     beyond kSplitTolerance. Dated on the flagged day; its text says so
//     when the move came a day before or after, the flag a day late or early.
//   - a jump (kJumpFactor) that reverses (kReversalDays). Dated on the day of
//     the jump.
// Days without trade (a close of 0: all four prices 0) are skipped: neither
// a jump nor the end of one. Each text gives the closes and their days.
std::vector<DataWarning> CheckBars(int code, std::span<const DatedBar> bars);

// The codes an import put bars into and the months of those bars, for the
// checks to read again with the archived bars around them.
class TouchedMonths {
 public:
  TouchedMonths();
  // REQUIRES: 1 <= code < kArchiveCodes; `date` YYYYMMDD.
  void Add(int code, std::int32_t date) {
    const int month = date / 100;
    Range& range = by_code_[static_cast<std::size_t>(code)];
    if (range.first == 0 || month < range.first) range.first = month;
    if (month > range.last) range.last = month;
  }

  // Calls `visit(code, first_month, last_month)` for every code touched,
  // ascending, with the first and last month (YYYYMM) of its bars.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (std::size_t code = 1; code < by_code_.size(); ++code) {
      if (by_code_[code].first != 0) {
        visit(static_cast<int>(code), by_code_[code].first, by_code_[code].last);
      }
    }
  }

 private:
  struct Range {
    int first = 0, last = 0;  // YYYYMM; 0: not touched
  };
  std::vector<Range> by_code_;
};

// Checks the bars of every code `touched` names, as `archive` holds them
// now, from the month before its first touched month to the month after its
// last, so that a split or a jump at the edge of the new bars is checked with
// the closes before and after it. Puts each fault into the archive (inside
// the import's transaction) and returns those it did not keep yet, by code
// and day: a fault of a code and day kept once is not told again, though a
// later import sees more of its days.
std::vector<DataWarning> CheckTouchedBars(MarketArchive& archive, const TouchedMonths& touched);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_IMPORT_DATA_CHECKS_H_
