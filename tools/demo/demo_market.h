// A simulated market for the demo store: its trading calendar, a common
// market return per day, and the instruments with their traits.
#ifndef DOVAR7_TOOLS_DEMO_MARKET_H_
#define DOVAR7_TOOLS_DEMO_MARKET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/trading_calendar.h"
#include "storegen/store_writer.h"

namespace dovar7::tools {

struct DemoOptions {
  std::uint64_t seed = 1;
  int instruments = 3800;            // stocks, codes 1301..9999; the index 1001 comes on top
  std::int32_t end_date = 20261211;  // the newest day is the last trading day up to it
};

// Codes of stocks: the screen passes over codes below 1301.
inline constexpr int kFirstStockCode = 1301;
inline constexpr int kLastStockCode = 9999;

enum class DemoKind {
  kIndex,  // the reference index 1001
  kStock,  // an ordinary stock
  kRally,  // a stock with a planted rally that turns over on the newest day
};

struct DemoSplit {
  std::size_t day = 0;    // trading-day index at which the split takes effect
  std::int16_t rate = 0;  // percent: 100 is one share into two
};

struct DemoInstrument {
  Listing listing;
  DemoKind kind = DemoKind::kStock;
  double price = 0;               // price at the start, on the scale of the newest day
  double volatility = 0;          // standard deviation of the daily return
  double beta = 0;                // share of the market's daily return
  double volume = 0;              // typical daily volume in shares, on the newest day's scale
  double gap_chance = 0;          // chance of a day without any trade
  double zero_volume_chance = 0;  // chance of a quoted day without volume
  std::size_t first_day = 0;      // trading-day index of the first bar (a listing)
  std::size_t last_day = 0;       // index of the last bar (a delisting, or the newest day)
  std::vector<DemoSplit> splits;  // ascending days
  std::uint64_t seed = 0;         // the instrument's own random stream
};

struct DemoMarket {
  StoreCalendar calendar;
  std::vector<double> market_returns;       // one per trading day
  std::vector<DemoInstrument> instruments;  // 1001 first, then the stocks by code
};

// Lays out the demo market of `options`: the trading days of the exchange
// calendar, 1001 and options.instruments stocks with codes spread over
// 1301..9999, their markets (mostly "T1", "T2", "T3", a few regional and
// "J" ones), names, listings, delistings, illiquid days and splits, and a few
// planted rallies (about one per 400 stocks, at least one, at most eight).
// Throws a plain Error 5 for an instrument count outside 1..8699 or an end
// date outside 1996..2068 (the years the calendar files can hold).
DemoMarket MakeDemoMarket(const DemoOptions& options);

// Returns the daily bars of `instrument`, one per trading day of the market's
// calendar (zero records where it does not trade). `variant` selects another
// shape of a planted rally; it changes nothing for other instruments.
std::vector<BarRecord> SimulateDays(const DemoMarket& market, const DemoInstrument& instrument,
                                    int variant);

// The category code tables of the demo market, file name and codes.
struct CodeTable {
  std::string file_name;
  std::vector<int> codes;
};
std::vector<CodeTable> DemoCodeTables(const DemoMarket& market);

// The text of "INDEXA.csv" (UTF-8): a few index lines of five fields.
std::string DemoIndexListText();

// The text of the user list "Myfund1.txt" (UTF-8): a title, then code and
// name pairs, the planted rallies among them.
std::string DemoUserListText(const DemoMarket& market);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_DEMO_MARKET_H_
