/*
 * Checks an instrument's facts against a HitFilter, returning the first reason it fails, and
 * parses the comma-separated sector list a user gives.
 */
#include "run/hit_filter.h"

#include <algorithm>

namespace dovar7 {

std::optional<FilterReason> LeftOutBy(const HitFilter& filter, const HitFacts& facts) {
  if (filter.shortable_only && facts.borrow != Borrowability::kShortable) {
    // Unknown borrowability gets its own reason, so a run can count the hits left out only for
    // lack of archive data.
    return facts.borrow == Borrowability::kUnknown ? FilterReason::kUnknownBorrowability
                                                   : FilterReason::kNotShortable;
  }
  if (!filter.sectors.empty() && std::find(filter.sectors.begin(), filter.sectors.end(),
                                           facts.sector33) == filter.sectors.end()) {
    return FilterReason::kOtherSector;
  }
  // A turnover that could not be measured is no proof of liquidity.
  if (filter.min_turnover && !(facts.turnover20 && *facts.turnover20 >= *filter.min_turnover)) {
    return FilterReason::kThinTurnover;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> ParseSectorCodes(const std::string& text) {
  std::vector<std::string> codes;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = text.find(',', from);
    std::string code =
        text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    // An empty text, an empty piece such as in "3650,,3700", or a trailing comma yields an empty
    // code, which fails the whole parse. Repeated codes are kept.
    if (Sector33Name(code).empty()) return std::nullopt;
    codes.push_back(std::move(code));
    if (comma == std::string::npos) return codes;
    from = comma + 1;
  }
}

}  // namespace dovar7
