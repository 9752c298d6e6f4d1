/*
 * Builds the parts of a result-file hit: the market text, the archive's whole name, and the Hit
 * itself from a universe record and the daily bars at the search day. MakeHit takes the market
 * already worked out by HitMarket, so the caller decides which run-wide index fields and listing
 * to reuse.
 */
#include "run/hit.h"

#include <cmath>

#include "store/volume_rounding.h"
#include "util/bar_number.h"
#include "util/numeric_value.h"
#include "util/utf8.h"

namespace dovar7 {

std::string HitMarket(const std::string& data_path, const std::string& code,
                      IndexEntryFields& index_fields, MarketListing& listing) {
  // A numeric code is a stock, and its rounded value keys the listing. Any other code is looked up
  // as an index, and the result goes into the shared index_fields.
  if (IsNumericText(code)) {
    return listing.MarketName(static_cast<std::int16_t>(std::lround(NumericValue(code))));
  }
  FindIndexEntry(data_path, code, index_fields, listing.files());
  return index_fields.market_text;
}

std::string FullName(const Session& session, const std::string& code) {
  if (session.full_names.empty() || !IsNumericText(code)) return {};
  // The archive is keyed by the code's rounded value, so "7203" looks up 7203.
  const auto found = session.full_names.find(static_cast<int>(std::lround(NumericValue(code))));
  return found == session.full_names.end() ? std::string() : found->second;
}

Hit MakeHit(const UniverseRecord& record, std::string market, const BarSeries& daily,
            float day_slot) {
  Hit hit;
  hit.code_number = static_cast<std::int16_t>(std::lround(NumericValue(record.code)));
  hit.code = record.code;
  hit.name = std::string(TrimBlanks(Utf8Left(record.name, 10)));
  hit.market = std::move(market);
  // The float slot becomes one array index, and both close and volume are read from it.
  const int slot = SlotIndex(day_slot);
  hit.close = daily.raw_close[slot];
  hit.volume = RoundVolume(daily.volume[slot], 1);
  return hit;
}

}  // namespace dovar7
