#ifndef DOVAR7_RUN_HIT_FACTS_H_
#define DOVAR7_RUN_HIT_FACTS_H_

#include <optional>
#include <string>
#include <string_view>

#include "store/bar_series.h"
#include "store/session.h"

namespace dovar7 {

// What a short seller asks of a sell candidate before the rules' verdict
// counts: can the shares be borrowed, what trade is it in, and how much of it
// changes hands. None of it is in the store's files; borrowability and
// sector come from the working folder's market archive (Session::details).

// Whether the shares of an instrument can be borrowed for a short sale, as the
// data service's margin-trading code says.
enum class Borrowability {
  kUnknown,    // no archive, or the archive says nothing of the code
  kShortable,  // "2" 貸借銘柄: shorted on standardized margin
  kMarginOnly,  // "1" 信用銘柄: bought on margin; shorted only on negotiable margin (一般信用)
  kNeither,     // "3": neither
};

// The borrowability the margin-trading code `margin` stands for; kUnknown
// for an empty or unknown code.
Borrowability BorrowabilityOfMargin(std::string_view margin);

// The word a page and a CSV file show for `borrow`: 貸借, 信用, 不可 or 不明.
std::string_view BorrowabilityLabel(Borrowability borrow);

// The name of the 33-sector code `code` ("0050" 水産・農林業 .. "9050"
// サービス業, "9999" その他); empty for a code of no sector.
std::string_view Sector33Name(std::string_view code);

// Trading days the average turnover of a hit spans, the search day included.
inline constexpr int kTurnoverDays = 20;

// The mean turnover in yen, unadjusted close × volume (the store counts
// volume in shares), of the days among the kTurnoverDays daily slots up to
// `day_slot` of `daily` on which the instrument traded: a day without a
// close, or one filled from the bar before, is left out. Empty when none
// traded.
std::optional<double> AverageTurnover(const BarSeries& daily, int day_slot);

struct HitFacts {
  Borrowability borrow = Borrowability::kUnknown;
  std::string sector33;              // the 33-sector code as the archive writes it; empty: unknown
  std::optional<double> turnover20;  // AverageTurnover; empty where it was not measured
};

// The borrowability and sector the archive gives the instrument of `code`
// (session.details); kUnknown and no sector for an index or a code it does
// not know.
HitFacts ArchivedFacts(const Session& session, std::string_view code);

// ArchivedFacts with the turnover of `daily` up to `day_slot`.
HitFacts FactsOfHit(const Session& session, std::string_view code, const BarSeries& daily,
                    int day_slot);

// The columns a CSV file gives the facts, each after a comma: borrow
// (BorrowabilityLabel), sector33 (the code), sector (its name) and
// turnover20 (whole yen; empty where unmeasured).
inline constexpr const char* kHitFactsCsvColumns = ",borrow,sector33,sector,turnover20";
// The cells of `facts` under kHitFactsCsvColumns, each after a comma.
std::string HitFactsCsvCells(const HitFacts& facts);

}  // namespace dovar7

#endif  // DOVAR7_RUN_HIT_FACTS_H_
