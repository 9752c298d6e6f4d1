#ifndef DOVAR7_RUN_HIT_H_
#define DOVAR7_RUN_HIT_H_

#include <cstdint>
#include <string>

#include "run/run_universe.h"
#include "store/bar_series.h"
#include "store/index_entry.h"
#include "store/market_name.h"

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
};

// The market of a hit: the market name of a numeric code from `listing`,
// otherwise the market text of its "INDEXA.csv" line. `index_fields` is one
// for a whole run: an index without a line keeps the text of the run's
// previous index hit. `listing` is one for a whole run too, so that
// "GYOSEKI.DAT" is read once.
std::string HitMarket(const std::string& data_path, const std::string& code,
                      IndexEntryFields& index_fields, MarketListing& listing);

// The hit of the universe record on the daily bars at day_slot.
Hit MakeHit(const UniverseRecord& record, std::string market, const BarSeries& daily,
            float day_slot);

}  // namespace dovar7

#endif  // DOVAR7_RUN_HIT_H_
