/*
 * Tests the filters that drop screening hits by borrowability, 20-day turnover and 33-sector code,
 * and the facts each hit carries. WriteHits writes a store in which all five instruments of
 * kInstruments pass the rule chain, and WriteArchiveDetails adds market archive rows for four of
 * them. The tests then screen one day, run a one-day history, or run the command line on that
 * store. They compare the hits kept, the counts left out and the stage each instrument reports to
 * an explain sink. Separate tests check turnover averaging, sector names, margin codes and sector
 * lists on their own.
 */
#include "run/hit_filter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/history_cli.h"
#include "history/history_run.h"
#include "run/hit_facts.h"
#include "run/screening_run.h"
#include "store/market_archive.h"
#include "testing/cli_in_folder.h"
#include "testing/screen_fixture.h"
#include "testing/silent_observer.h"

namespace dovar7 {
namespace {

using testing::Days;
using testing::kSearchDaySlot;
using testing::Months;
using testing::RunCliIn;
using testing::ScreenStore;
using testing::StartedSession;
using testing::Weeks;
using testing::WeekShape;

// The turnover of a hit on Days(kSearchDaySlot): 19 days of 1000 yen × 2000
// shares and the search day's 2000.5 × 123456.5.
constexpr double kHitTurnover = (19 * 1000.0 * 2000 + 2000.5 * 123456.5) / 20;
// The same days with 10 shares traded a day.
constexpr double kThinTurnover = (19 * 1000.0 * 10 + 2000.5 * 10) / 20;

// Five instruments that the rules all make hits, and what the archive's
// instrument list says of them: 1304 it does not know.
struct Instrument {
  int code;
  // An empty margin makes WriteArchiveDetails skip the instrument, so the archive has no row for
  // it and its borrowability stays unknown.
  const char* margin;
  const char* sector33;
  // When set, every daily volume, the search day's included, becomes 10, which gives kThinTurnover
  // in place of kHitTurnover.
  bool thin;
};
constexpr Instrument kInstruments[] = {
    {1301, "2", "3650", false},  // 貸借, 電気機器
    {1302, "1", "3650", false},  // 信用 only
    {1303, "2", "3700", true},   // 貸借, thinly traded
    {1304, "", "", false},       // no row in the archive
    {1305, "2", "5250", false},  // 貸借, 情報・通信業
};

void WriteHits(ScreenStore& store) {
  // The index 1001 gets only daily bars; the facts test below shows it explained at stage
  // "below-1301", so it is never one of the hits.
  store.List(1001, "基準指数");
  store.Bars("d", 1001, Days(kSearchDaySlot, 1000));
  for (const Instrument& i : kInstruments) {
    store.List(i.code, "銘柄" + std::to_string(i.code));
    store.Bars("m", i.code, Months(false));
    store.Bars("w", i.code, Weeks(WeekShape::kRallyThenPause));
    std::vector<BarRecord> days = Days(kSearchDaySlot);
    if (i.thin) {
      for (BarRecord& day : days) day.volume = 10;
    }
    store.Bars("d", i.code, days);
  }
}

// The working folder's market archive with the instrument list's details.
void WriteArchiveDetails(const ScreenStore& store) {
  MarketArchive archive(MarketArchive::PathIn(store.root()), MarketArchive::Mode::kCreate);
  archive.Begin();
  for (const Instrument& i : kInstruments) {
    // 1304 is skipped here, which is what makes its borrowability kUnknown and its sector empty in
    // the facts test.
    if (*i.margin != '\0') archive.PutInstrumentDetails({i.code, i.margin, "", i.sector33, ""});
  }
  archive.Commit();
}

// Keeps, per code, the stage name and facts of the latest explanation; a code never explained
// reads back from operator[] as an empty string, which the stage checks below would report as a
// mismatch.
class StagesByCode : public ExplainSink {
 public:
  void Explain(const Explanation& e) override {
    stages[e.code] = std::string(StageName(e.stage));
    facts[e.code] = e.facts;
  }
  std::map<std::string, std::string> stages;
  std::map<std::string, HitFacts> facts;
};

// Keeps the result's order, so the comparisons with ordered lists below also check the order of
// the hits.
std::vector<std::string> Codes(const RunResult& result) {
  std::vector<std::string> codes;
  for (const Hit& hit : result.hits) codes.push_back(hit.code);
  return codes;
}

TEST(HitFilterTest, EachFilterKeepsOnlyTheHitsItNames) {
  ScreenStore store;
  WriteHits(store);
  WriteArchiveDetails(store);
  // The least-turnover bound is inclusive: at kHitTurnover the four full-volume hits stay and only
  // 1303, at kThinTurnover, falls below. In "one sector", 1304 is dropped for its empty sector yet
  // is not counted as an unknown-borrowability drop; that count comes only with shortable.
  const struct {
    const char* name;
    bool shortable;
    std::optional<double> min_turnover;
    std::vector<std::string> sectors;
    std::vector<std::string> hits;
    int unknown_left_out;
  } cases[] = {
      {"no filter", false, {}, {}, {"1301", "1302", "1303", "1304", "1305"}, 0},
      {"shortable drops 信用 and the unknown", true, {}, {}, {"1301", "1303", "1305"}, 1},
      {"least turnover drops the thin one",
       false,
       kThinTurnover + 1,
       {},
       {"1301", "1302", "1304", "1305"},
       0},
      {"least turnover at the hit's own keeps it",
       false,
       kHitTurnover,
       {},
       {"1301", "1302", "1304", "1305"},
       0},
      {"one sector", false, {}, {"3650"}, {"1301", "1302"}, 0},
      {"sectors with shortable", true, {}, {"3650", "5250"}, {"1301", "1305"}, 1},
      {"a sector no hit is in", false, {}, {"9999"}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session = StartedSession(store);
    testing::SilentObserver observer;
    StagesByCode stages;
    RunRequest request;
    // selected_index is the search slot minus one, as in every run of these tests.
    request.selected_index = kSearchDaySlot - 1;
    request.filter = {c.shortable, c.min_turnover, c.sectors};
    const RunResult result = RunScreening(session, request, observer, &stages);
    EXPECT_EQ(Codes(result), c.hits);
    // All five pass the rules, so left_out is 5 minus the kept count: shortable keeps three,
    // leaving 2, of which 1304 is the one with unknown borrowability.
    EXPECT_EQ(result.left_out, 5 - static_cast<int>(c.hits.size()));
    EXPECT_EQ(result.left_out_unknown_borrowability, c.unknown_left_out);
    for (const Instrument& i : kInstruments) {
      const std::string code = std::to_string(i.code);
      const bool kept = std::find(c.hits.begin(), c.hits.end(), code) != c.hits.end();
      // A kept hit is explained as "hit" and a dropped one as "filtered", so the filter's decision
      // reaches the explain sink as a stage of its own.
      EXPECT_EQ(stages.stages[code], kept ? "hit" : "filtered") << code;
    }
  }
}

// A history keeps of each day's hits what a run of that day keeps.
TEST(HitFilterTest, AHistoryFiltersEachDayAsItsRun) {
  ScreenStore store;
  WriteHits(store);
  WriteArchiveDetails(store);
  Session session = StartedSession(store);
  testing::SilentObserver observer;
  HistoryRequest request;
  // Equal first and last indexes make the history a single day, comparable with the one-day runs
  // above.
  request.first_index = request.last_index = kSearchDaySlot - 1;
  // Shortable plus a bound just above the thin turnover: 1302 (信用), 1303 (thin) and 1304 (unknown)
  // go, leaving 1301 and 1305, left_out 3, one of them unknown.
  request.filter = {true, kThinTurnover + 1, {}};
  const HistoryResult history = RunHistory(session, request, observer);
  ASSERT_EQ(history.days.size(), 1u);
  EXPECT_EQ(Codes(history.days[0]), (std::vector<std::string>{"1301", "1305"}));
  EXPECT_EQ(history.days[0].left_out, 3);
  EXPECT_EQ(history.days[0].left_out_unknown_borrowability, 1);
  ASSERT_EQ(history.hits.size(), 2u);
  // history.hits holds the kept hits with their facts; index 1 is 1305, whose archive sector is
  // 5250.
  EXPECT_EQ(history.hits[1].hit.facts.sector33, "5250");
  // The summary text repeats the day's counts in words.
  EXPECT_NE(HistorySummaryText(history, "h", "history")
                .find("filters left out 3 hits, 1 of them as the market archive does not say "
                      "their borrowability"),
            std::string::npos);
}

TEST(HitFilterTest, HitsCarryTheArchivesFactsAndTheirTurnover) {
  ScreenStore store;
  WriteHits(store);
  WriteArchiveDetails(store);
  Session session = StartedSession(store);
  testing::SilentObserver observer;
  StagesByCode stages;
  RunRequest request;
  request.selected_index = kSearchDaySlot - 1;
  const RunResult result = RunScreening(session, request, observer, &stages);
  ASSERT_EQ(result.hits.size(), 5u);
  // want follows kInstruments, as all five are hits in that order: 1303 is shortable but has
  // kThinTurnover, and 1304, absent from the archive, is kUnknown with an empty sector yet still
  // gets a turnover from its bars.
  const struct {
    Borrowability borrow;
    const char* sector;
    double turnover;
  } want[] = {
      {Borrowability::kShortable, "3650", kHitTurnover},
      {Borrowability::kMarginOnly, "3650", kHitTurnover},
      {Borrowability::kShortable, "3700", kThinTurnover},
      {Borrowability::kUnknown, "", kHitTurnover},
      {Borrowability::kShortable, "5250", kHitTurnover},
  };
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    const Hit& hit = result.hits[i];
    SCOPED_TRACE(hit.code);
    EXPECT_EQ(hit.facts.borrow, want[i].borrow);
    EXPECT_EQ(hit.facts.sector33, want[i].sector);
    ASSERT_TRUE(hit.facts.turnover20);
    EXPECT_DOUBLE_EQ(*hit.facts.turnover20, want[i].turnover);
    // The explanation of the instrument says the same.
    EXPECT_EQ(stages.facts[hit.code].borrow, want[i].borrow);
    // Compares the optionals whole, so presence must agree as well as the value.
    EXPECT_EQ(stages.facts[hit.code].turnover20, hit.facts.turnover20);
  }
  // Before the daily stage only what the archive says.
  EXPECT_EQ(stages.stages["1001"], "below-1301");
  EXPECT_FALSE(stages.facts["1001"].turnover20);
}

// Daily bars with close 100 and volume `slot` at each of slots 1..n.
BarSeries Ramp(int n) {
  BarSeries bars;
  for (int k = 1; k <= n; ++k) {
    const auto s = static_cast<std::size_t>(k);
    // Open and high are set along with the close; the cases below change only close and filled.
    bars.raw_open[s] = bars.raw_high[s] = bars.raw_close[s] = 100;
    bars.volume[s] = k;
  }
  bars.last_bar = static_cast<float>(n);
  return bars;
}

TEST(HitFactsTest, TurnoverAveragesTheTradedDaysOfTheLast20) {
  const struct {
    const char* name;
    int bars;
    int day_slot;
    std::vector<int> filled, without_close;
    std::optional<double> want;
  } cases[] = {
      // Slots 11..30: 100 × (11 + ... + 30) / 20.
      {"20 days", 30, 30, {}, {}, 100.0 * 410 / 20},
      {"fewer days than 20 before", 30, 5, {}, {}, 100.0 * 15 / 5},
      {"a filled day is left out", 30, 30, {20}, {}, 100.0 * (410 - 20) / 19},
      {"a day without a close is left out", 30, 30, {}, {11, 30}, 100.0 * (410 - 41) / 18},
      {"no day traded",
       30,
       30,
       {},
       {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30},
       std::nullopt},
      {"before the first slot", 30, 0, {}, {}, std::nullopt},
  };
  // Each counted slot k adds 100 × k, and the average divides by the counted days only: day slot 5
  // gives 100 × (1 + … + 5) / 5 = 300, and leaving out filled slot 20 gives 100 × 390 / 19. With
  // no day counted, or day slot 0, the result is empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BarSeries bars = Ramp(c.bars);
    for (int k : c.filled) bars.filled[static_cast<std::size_t>(k)] = true;
    for (int k : c.without_close) bars.raw_close[static_cast<std::size_t>(k)] = 0;
    EXPECT_EQ(AverageTurnover(bars, c.day_slot), c.want);
  }
}

TEST(HitFactsTest, SectorNamesAndBorrowability) {
  const struct {
    const char* code;
    const char* name;
  } sectors[] = {{"0050", "水産・農林業"},
                 {"3650", "電気機器"},
                 {"7100", "証券、商品先物取引業"},
                 {"9050", "サービス業"},
                 {"9999", "その他"},
                 {"1234", ""},
                 {"", ""},
                 {"3650 ", ""}};
  // Names are looked up by the exact code: "1234", "" and "3650" with a trailing space all give an
  // empty name.
  for (const auto& s : sectors) EXPECT_EQ(Sector33Name(s.code), s.name) << s.code;

  const struct {
    const char* margin;
    Borrowability borrow;
    const char* label;
  } margins[] = {{"2", Borrowability::kShortable, "貸借"},
                 {"1", Borrowability::kMarginOnly, "信用"},
                 {"3", Borrowability::kNeither, "不可"},
                 {"", Borrowability::kUnknown, "不明"},
                 {"4", Borrowability::kUnknown, "不明"}};
  for (const auto& m : margins) {
    // Only "2", "1" and "3" map to a known borrowability; any other margin, empty included, is
    // kUnknown and labelled 不明.
    EXPECT_EQ(BorrowabilityOfMargin(m.margin), m.borrow) << m.margin;
    EXPECT_EQ(BorrowabilityLabel(m.borrow), m.label) << m.margin;
  }

  EXPECT_EQ(ParseSectorCodes("3650,3700"), (std::vector<std::string>{"3650", "3700"}));
  // One bad item rejects the whole list: an empty item from a stray comma, three digits, another
  // separator, or 1234, which has no sector name above.
  for (const char* wrong : {"", "3650,", ",3650", "365", "3650;3700", "1234"}) {
    EXPECT_FALSE(ParseSectorCodes(wrong)) << wrong;
  }
}

TEST(HitFilterTest, WatchlistFileHoldsTheHitsThenTheWatchList) {
  ScreenStore store;
  WriteHits(store);
  // A stock that misses only the daily rule: its close stays at last week's.
  store.List(1306, "様子見");
  store.Bars("m", 1306, Months(false));
  store.Bars("w", 1306, Weeks(WeekShape::kRallyThenPause));
  store.Bars("d", 1306, Days(kSearchDaySlot, Weeks(WeekShape::kRallyThenPause)[295].close));
  WriteArchiveDetails(store);

  // With --shortable, 1302 and 1304 leave the hits, while 1306, which has no archive row, still
  // appears under ###WATCH.
  const testing::CliRun run = RunCliIn(store.root(), {"--shortable", "--watchlist", "list.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Kept hits follow ###HITS and the watch list follows ###WATCH, one TSE:-prefixed code per line.
  EXPECT_EQ(store.Read("list.txt"), "###HITS\nTSE:1301\nTSE:1303\nTSE:1305\n###WATCH\nTSE:1306\n");
  EXPECT_NE(run.err.find(
                "--shortable left out 1 hit whose borrowability the market archive does not say"),
            std::string::npos)
      << run.err;
  // The two are 1302 and 1304; only 1304 is counted for unknown borrowability.
  EXPECT_NE(run.err.find("filters left out 2 instruments"), std::string::npos) << run.err;
}

TEST(HitFilterTest, FilterOptionsThatCannotBeMetAreUsageErrors) {
  ScreenStore store;
  WriteHits(store);
  // No archive is written here, so shortable and sector options end with usage status 2, while
  // --min-turnover works from the bars alone and the run succeeds.
  const struct {
    const char* name;
    std::vector<const char*> args;
    const char* says;  // "": the run goes ahead
  } cases[] = {
      {"shortable without an archive", {"--shortable"}, "--shortable needs the instrument details"},
      {"sector without an archive", {"--sector", "3650"}, "--sector needs the instrument details"},
      {"no sector code", {"--sector", "1234"}, "--sector wants 33-sector codes"},
      {"an empty sector list", {"--sector", ""}, "--sector wants 33-sector codes"},
      {"a negative turnover", {"--min-turnover", "-1"}, "--min-turnover"},
      {"a turnover that is no number", {"--min-turnover", "many"}, "--min-turnover"},
      {"watchlist for a range",
       {"--history", "h", "--watchlist", "l.txt"},
       "--watchlist is for one day"},
      {"least turnover needs only bars", {"--min-turnover", "1000000"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::CliRun run = RunCliIn(store.root(), c.args);
    // An empty expected message marks a case that must succeed.
    if (*c.says == '\0') {
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace dovar7
