#ifndef DOVAR7_RUN_HIT_H_
#define DOVAR7_RUN_HIT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "run/hit_facts.h"
#include "run/run_universe.h"
#include "run/stages.h"
#include "store/bar_series.h"
#include "store/index_entry.h"
#include "store/market_name.h"
#include "util/utf8.h"

namespace dovar7 {

// One sell candidate, as the result file lists it.
struct Hit {
  std::string code;              // the universe record's four code characters, as stored
  std::int16_t code_number = 0;  // numeric value of the code, rounded
  std::string name;              // first 10 characters of the name, blanks trimmed
  std::string market;            // market name (stocks) or market text (indices)
  float close = 0;               // unadjusted daily close of the search day
  double volume = 0;             // daily volume of the search day, rounded to tenths
  std::int16_t reserved = 0;     // the last field of a hit line; no step fills it
  std::string full_name;         // the whole name from the market archive; empty without one
  HitFacts facts;                // borrowability, sector and turnover; not in the result file
};

// The market of a hit: the market name of a numeric code from `listing`,
// otherwise the market text of its "INDEXA.csv" line. `index_fields` is one
// for a whole run: an index without a line keeps the text of the run's
// previous index hit. `listing` is one for a whole run too, so that
// "GYOSEKI.DAT" is read once.
std::string HitMarket(const std::string& data_path, const std::string& code,
                      IndexEntryFields& index_fields, MarketListing& listing);

// The whole name the market archive keeps for the instrument of `code`
// (session.full_names); empty for an index or a code it does not know.
std::string FullName(const Session& session, const std::string& code);

// The name a page or a CSV file shows: the whole name where the archive
// keeps one, else the stored one.
inline const std::string& ShownName(const Hit& hit) {
  return hit.full_name.empty() ? hit.name : hit.full_name;
}
inline std::string_view ShownName(const Explanation& why) {
  return why.full_name.empty() ? TrimBlanks(why.name) : std::string_view(why.full_name);
}

// The hit of the universe record on the daily bars at day_slot.
Hit MakeHit(const UniverseRecord& record, std::string market, const BarSeries& daily,
            float day_slot);

}  // namespace dovar7

#endif  // DOVAR7_RUN_HIT_H_
