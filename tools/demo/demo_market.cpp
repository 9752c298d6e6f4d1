/*
 * Builds the simulated market the demo store is written from. MakeDemoMarket lays out the exchange
 * calendar, one common market return per trading day, the index and the stocks, each drawn from
 * its own seeded stream, and then turns a few clean stocks into planted rallies. DemoCodeTables
 * and DemoUserListText only read the finished market. Per-stock choices are redrawn from each
 * stock's seed, so a given market yields the same tables each time.
 */
#include "demo/demo_market.h"

#include <algorithm>
#include <cassert>

#include "demo/demo_names.h"
#include "demo/exchange_holidays.h"
#include "demo/random.h"
#include "store/day_arithmetic.h"
#include "util/error.h"

namespace dovar7::tools {
namespace {

// Random streams: 0 the market, 1 the choice of codes and rallies, then one per code.
constexpr std::uint64_t kMarketStream = 0;
// ChooseCodes and the rally picks in MakeDemoMarket share this stream in that order, so any change
// to the number of draws ChooseCodes makes also changes which stocks become rallies.
constexpr std::uint64_t kLayoutStream = 1;
constexpr std::uint64_t kCodeStreamBase = 100;

struct MarketShare {
  const char* market;
  double share;
};
// Market codes and their shares of the listed stocks.
constexpr MarketShare kMarketShares[] = {{"T1", 0.43},  {"T2", 0.36},  {"T3", 0.14},  {"T4", 0.003},
                                         {"M1", 0.012}, {"M2", 0.008}, {"J7", 0.006}, {"J1", 0.006},
                                         {"F1", 0.008}, {"S1", 0.008}, {"K1", 0.002}, {"H1", 0.002},
                                         {"N1", 0.002}, {"A1", 0.002}, {"B1", 0.001}};

// Walks the shares cumulatively. For example, a draw of 0.5 is past T1's 0.43, which leaves 0.07,
// and that falls inside T2's 0.36. The shares sum to 0.99, so about one draw in a hundred runs off
// the end and lands on T1.
const char* DrawMarket(Random& random) {
  double u = random.Uniform();
  for (const MarketShare& m : kMarketShares) {
    if (u < m.share) return m.market;
    u -= m.share;
  }
  return "T1";
}

// Split rates in percent, each as likely: 1:2 most often.
constexpr std::int16_t kSplitRates[] = {100, 100, 100, 100, 200, 400, 900, 50, -50, -90};

// Chooses `count` codes spread evenly over 1301..9999 (selection sampling:
// each code is taken with the chance that keeps exactly `count`).
std::vector<int> ChooseCodes(int count, Random& random) {
  std::vector<int> codes;
  const int range = kLastStockCode - kFirstStockCode + 1;
  // Each code is taken with chance needed over the codes left, so once those two are equal every
  // remaining code is taken. The codes come out ascending.
  for (int i = 0; i < range && static_cast<int>(codes.size()) < count; ++i) {
    const int needed = count - static_cast<int>(codes.size());
    if (random.Uniform() * (range - i) < needed) codes.push_back(kFirstStockCode + i);
  }
  return codes;
}

// The index spans the whole calendar from day 0, while stocks start no earlier than the first
// monthly frame.
DemoInstrument MakeIndex(const DemoMarket& market, std::uint64_t seed) {
  DemoInstrument index;
  index.listing = {kReferenceCode, "総合指数", ""};
  index.kind = DemoKind::kIndex;
  index.price = 13000;
  index.volatility = 0.002;
  index.beta = 1;
  index.volume = 1.5e6;
  index.first_day = 0;
  index.last_day = market.calendar.newest_day;
  index.seed = StreamSeed(seed, kReferenceCode + kCodeStreamBase);
  return index;
}

// Every trait comes from one Random tied to the options' seed and the code, so it does not depend
// on which other codes were chosen. DemoCompanyName uses a varying number of draws, which shifts
// every later draw for the stock.
DemoInstrument MakeStock(const DemoMarket& market, int code, std::uint64_t seed) {
  const std::size_t newest = market.calendar.newest_day;
  const std::size_t month_start = market.calendar.frames[kMonthFrame].front().first_day;
  DemoInstrument stock;
  stock.seed = StreamSeed(seed, static_cast<std::uint64_t>(code) + kCodeStreamBase);
  Random random(stock.seed ^ 0x5EED);
  stock.listing = {code, DemoCompanyName(code, random), DrawMarket(random)};
  // T3 stocks and stocks on any market starting with 'A' get one point more daily volatility, so
  // 0.011..0.024 becomes 0.021..0.034.
  const bool growth = stock.listing.market == "T3" || stock.listing.market[0] == 'A';
  stock.price = random.Chance(0.1) ? random.Between(50, 300) : random.Between(300, 6000);
  stock.volatility = random.Between(0.011, 0.024) + (growth ? 0.01 : 0);
  stock.beta = random.Between(0.5, 1.3);
  stock.volume = 100 * static_cast<int>(random.Between(20, 20000));
  if (random.Chance(0.08)) {  // a thinly traded stock
    stock.gap_chance = random.Between(0.01, 0.08);
    stock.zero_volume_chance = 0.004;
    stock.volume = 100 * static_cast<int>(random.Between(2, 60));
  }
  // By default a stock is listed from the month frame's start to the newest day. A late listing
  // falls about 20 to 1420 days before the newest day, and a delisting about 3 to 500 days before
  // it. If these leave fewer than 30 days, the delisting is dropped.
  stock.first_day = month_start;
  stock.last_day = newest;
  if (random.Chance(0.07))
    stock.first_day = newest - 20 - static_cast<std::size_t>(random.Below(1400));
  if (random.Chance(0.025))
    stock.last_day = newest - 3 - static_cast<std::size_t>(random.Below(500));
  if (stock.last_day < stock.first_day + 30) stock.last_day = newest;
  // Twelve percent of stocks get splits, and 15% of those get two, so about 1.8% of stocks have
  // two.
  const int split_count = random.Chance(0.12) ? (random.Chance(0.15) ? 2 : 1) : 0;
  for (int i = 0; i < split_count; ++i) {
    // Takes split days from the last 2600 days, at least 20 days after listing and more than 5
    // before the last bar. With first_day 100 and newest and last_day both 6700, from is 4100 and
    // the day lies in 4100..6694.
    const std::size_t from = std::max(stock.first_day + 20, newest - 2600);
    if (from + 10 >= stock.last_day) break;
    const std::size_t day =
        from + static_cast<std::size_t>(random.Below(static_cast<int>(stock.last_day - 5 - from)));
    stock.splits.push_back({day, kSplitRates[random.Below(std::size(kSplitRates))]});
  }
  // Splits are kept ascending by day. A bar carries only one split rate, so a second split drawn
  // on the same day is dropped.
  std::sort(stock.splits.begin(), stock.splits.end(),
            [](const DemoSplit& a, const DemoSplit& b) { return a.day < b.day; });
  if (stock.splits.size() == 2 && stock.splits[0].day == stock.splits[1].day)
    stock.splits.pop_back();
  return stock;
}

// A planted rally needs a long, clean history: listed before the weekly
// window, still listed, every day traded and no split.
bool CanCarryRally(const DemoMarket& market, const DemoInstrument& stock) {
  const std::size_t week_start = market.calendar.frames[kWeekFrame].front().first_day;
  return stock.kind == DemoKind::kStock && stock.first_day <= week_start &&
         stock.last_day == market.calendar.newest_day && stock.splits.empty() &&
         stock.gap_chance == 0;
}

}  // namespace

// The index is always instruments[0], so the rally candidate scan and the fallback below start at
// 1.
DemoMarket MakeDemoMarket(const DemoOptions& options) {
  const int range = kLastStockCode - kFirstStockCode + 1;
  if (options.instruments < 1 || options.instruments > range) {
    throw Error::Plain(kInvalidProcedureCall,
                       "the instrument count must lie from 1 to " + std::to_string(range));
  }
  if (!IsValidDate(options.end_date) || options.end_date < 19960101 ||
      options.end_date > 20681231) {
    throw Error::Plain(kInvalidProcedureCall, "the end date must be a real day from 1996 to 2068");
  }
  DemoMarket market;
  const std::int32_t end_year = options.end_date / 10000;
  // For example, end_date 20261211 gives trading days from 19990101 to 20270510. The newest day
  // stays at the last trading day on or before 20261211.
  std::vector<std::int32_t> days =
      ExchangeTradingDays((end_year - 27) * 10000 + 101,
                          DateNumber(SysDays(options.end_date) + std::chrono::days{150}));
  // upper_bound finds the first day after end_date in the ascending list, and the day before it is
  // the newest. The list starts years earlier, so that day always exists.
  const auto newest = std::upper_bound(days.begin(), days.end(), options.end_date) - 1;
  const std::int32_t newest_date = *newest;
  market.calendar = BuildStoreCalendar(std::move(days), newest_date);

  Random market_random(StreamSeed(options.seed, kMarketStream));
  market.market_returns.resize(market.calendar.trading_days.size());
  // Draws a return for every calendar day, including those after the newest, with mean 0.03% and
  // deviation 1.1%.
  for (double& r : market.market_returns) r = 0.0003 + 0.011 * market_random.Normal();

  Random layout(StreamSeed(options.seed, kLayoutStream));
  market.instruments.push_back(MakeIndex(market, options.seed));
  for (int code : ChooseCodes(options.instruments, layout)) {
    market.instruments.push_back(MakeStock(market, code, options.seed));
  }
  // For example, 100 stocks give 1 rally, 1000 give 2, and the default 3800 gives 9, which is
  // clipped to 8.
  const int rallies = std::clamp(options.instruments / 400, 1, 8);
  std::vector<std::size_t> candidates;
  for (std::size_t i = 1; i < market.instruments.size(); ++i) {
    if (CanCarryRally(market, market.instruments[i])) candidates.push_back(i);
  }
  // instruments[1] exists because the count is at least 1.
  if (candidates.empty()) {
    // Too few stocks for a clean one: clean the first stock.
    DemoInstrument& stock = market.instruments[1];
    stock.first_day = market.calendar.frames[kMonthFrame].front().first_day;
    stock.last_day = market.calendar.newest_day;
    stock.splits.clear();
    stock.gap_chance = stock.zero_volume_chance = 0;
    candidates.push_back(1);
  }
  // Erasing each pick keeps rallies distinct. With fewer candidates than rallies, fewer rallies
  // are planted.
  for (int i = 0; i < rallies && !candidates.empty(); ++i) {
    const std::size_t pick =
        static_cast<std::size_t>(layout.Below(static_cast<int>(candidates.size())));
    DemoInstrument& stock = market.instruments[candidates[pick]];
    stock.kind = DemoKind::kRally;
    stock.volatility = std::min(stock.volatility, 0.02);
    stock.volume = std::min(stock.volume, 300000.0);
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
  }
  return market;
}

std::vector<CodeTable> DemoCodeTables(const DemoMarket& market) {
  std::vector<CodeTable> tables = {{"T0Code.Tbl", {}},  {"T1Code.Tbl", {}},  {"T2Code.Tbl", {}},
                                   {"O0Code.Tbl", {}},  {"O1Code.Tbl", {}},  {"O2Code.Tbl", {}},
                                   {"M0Code.Tbl", {}},  {"TENCode.Tbl", {}}, {"225Code.Tbl", {}},
                                   {"300Code.Tbl", {}}, {"SHNCode.Tbl", {}}, {"ETCCode.Tbl", {}}};
  // Looks a table up by file name, and asserts that the name is one of the twelve above.
  auto table = [&tables](const char* name) -> std::vector<int>& {
    const auto it = std::find_if(tables.begin(), tables.end(),
                                 [name](const CodeTable& t) { return t.file_name == name; });
    assert(it != tables.end());
    return it->codes;
  };
  // The largest stocks of the first section, by typical turnover.
  std::vector<const DemoInstrument*> first_section;
  for (const DemoInstrument& in : market.instruments) {
    if (in.kind == DemoKind::kIndex) continue;
    const int code = in.listing.code;
    const std::string& m = in.listing.market;
    // The Osaka draw is made only for T1 and T2 stocks, and the 0.7 draw only for T markets, so
    // the order of draws differs by market.
    Random random(in.seed ^ 0x7AB1E);
    if (m[0] == 'T') table("T0Code.Tbl").push_back(code);
    if (m == "T1") {
      table("T1Code.Tbl").push_back(code);
      first_section.push_back(&in);
    }
    if (m == "T2") table("T2Code.Tbl").push_back(code);
    // Some stocks are also listed in Osaka.
    if ((m == "T1" || m == "T2") && random.Chance(0.08)) {
      table("O0Code.Tbl").push_back(code);
      table(m == "T1" ? "O1Code.Tbl" : "O2Code.Tbl").push_back(code);
    }
    if (m[0] == 'M') table("M0Code.Tbl").push_back(code);
    if (m[0] == 'J') table("TENCode.Tbl").push_back(code);
    if (m[0] == 'T' && random.Chance(0.7)) table("SHNCode.Tbl").push_back(code);
    if (m[0] == 'F' || m[0] == 'S' || m[0] == 'K' || m[0] == 'H' || m[0] == 'N') {
      table("ETCCode.Tbl").push_back(code);
    }
  }
  // Sorts largest turnover first, and the stable sort keeps ties in code order. With 250 T1
  // stocks, all 250 go into 300Code.Tbl and the top 225 into 225Code.Tbl. Both tables are then
  // re-sorted by code.
  std::stable_sort(first_section.begin(), first_section.end(),
                   [](const DemoInstrument* a, const DemoInstrument* b) {
                     return a->price * a->volume > b->price * b->volume;
                   });
  for (std::size_t i = 0; i < first_section.size() && i < 300; ++i) {
    if (i < 225) table("225Code.Tbl").push_back(first_section[i]->listing.code);
    table("300Code.Tbl").push_back(first_section[i]->listing.code);
  }
  std::sort(table("225Code.Tbl").begin(), table("225Code.Tbl").end());
  std::sort(table("300Code.Tbl").begin(), table("300Code.Tbl").end());
  return tables;
}

std::string DemoIndexListText() {
  return "\"IX01\",\"総合指数\",\"指数\",\"100\",\"19680104\"\n"
         "\"IX02\",\"大型株指数\",\"指数\",\"1000\",\"19920106\"\n"
         "\"IX03\",\"中型株指数\",\"指数\",\"1000\",\"19920106\"\n"
         "\"IX04\",\"小型株指数\",\"指数\",\"1000\",\"19920106\"\n"
         "\"IX05\",\"成長株指数\",\"指数\",\"1000\",\"20031104\"\n";
}

std::string DemoUserListText(const DemoMarket& market) {
  std::string text = "\"ユーザー銘柄１\"\n";
  const auto add = [&text](const DemoInstrument& in) {
    text += std::to_string(in.listing.code) + ",\"" + in.listing.name + "\"\n";
  };
  // The planted rallies, then ten first-section stocks spread over the codes.
  for (const DemoInstrument& in : market.instruments) {
    if (in.kind == DemoKind::kRally) add(in);
  }
  // Takes at most ten ordinary T1 stocks whose code is a multiple of 7, in code order. With too
  // few such stocks the list is shorter.
  int others = 0;
  for (const DemoInstrument& in : market.instruments) {
    if (others == 10) break;
    if (in.kind == DemoKind::kStock && in.listing.market == "T1" && in.listing.code % 7 == 0) {
      add(in);
      ++others;
    }
  }
  return text;
}

}  // namespace dovar7::tools
