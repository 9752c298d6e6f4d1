#ifndef DOVAR7_RUN_HIT_FILTER_H_
#define DOVAR7_RUN_HIT_FILTER_H_

#include <optional>
#include <string>
#include <vector>

#include "run/hit_facts.h"

namespace dovar7 {

// Why a filter left an instrument that passed the daily stage out of the hits.
enum class FilterReason {
  kNotShortable,          // the archive names it 信用 or neither
  kUnknownBorrowability,  // the archive says nothing of it
  kThinTurnover,          // its average turnover is below the least, or unmeasured
  kOtherSector,           // its sector is none of those asked for
};

// What a short seller limits the hits of a run, a history or a backtest to.
// An empty filter keeps every hit, and a run with it writes what the classic
// program wrote.
struct HitFilter {
  bool shortable_only = false;         // 貸借銘柄 only
  std::optional<double> min_turnover;  // the least AverageTurnover in yen
  std::vector<std::string> sectors;    // 33-sector codes kept; empty: every sector

  bool empty() const { return !shortable_only && !min_turnover && sectors.empty(); }
  // True iff the filter reads what only a market archive's instrument details
  // say (borrowability, sector).
  bool NeedsDetails() const { return shortable_only || !sectors.empty(); }

  bool operator==(const HitFilter&) const = default;
};

// The first reason `filter` leaves out an instrument with `facts`, in the
// order borrowability, sector, turnover; empty when it keeps it.
std::optional<FilterReason> LeftOutBy(const HitFilter& filter, const HitFacts& facts);

// Parses the comma-separated 33-sector codes of `text` ("3650,3700").
// Returns empty when a code is none of Sector33Name's.
std::optional<std::vector<std::string>> ParseSectorCodes(const std::string& text);

}  // namespace dovar7

#endif  // DOVAR7_RUN_HIT_FILTER_H_
