// The checks of an import's bars, and what the importer does with their
// faults and with the codes the store cannot hold: kept in the archive, told
// once.
#include "import/data_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "import/csv_import.h"
#include "store/market_archive.h"
#include "testing/market_csv.h"
#include "testing/test_store.h"
#include "util/civil_date.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::TempStore;

// A day of a code: its close (0: no trade) and the split rate it carries.
struct Day {
  float close = 0;
  std::int16_t split = 0;
};

// The weekdays from Monday 1 September 2025.
const std::vector<std::int32_t> kDates = testing::Weekdays(20250901, 12);

// The bars of `days` on kDates, the four prices of a day its close.
std::vector<DatedBar> BarsOf(const std::vector<Day>& days) {
  std::vector<DatedBar> bars;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const float c = days[i].close;
    bars.push_back({kDates[i], BarRecord{c, c, c, c, c > 0 ? 1000.0 : 0.0, days[i].split}});
  }
  return bars;
}

TEST(CheckBarsTest, FindsSplitsTheClosesDoNotBearOutAndJumpsThatReverse) {
  // A fault expected: the day (an index of kDates) and a part of its text.
  struct Fault {
    int day;
    const char* says;
  };
  struct Case {
    const char* name;
    std::vector<Day> days;
    std::vector<Fault> faults;
  };
  const Case cases[] = {
      {"steady closes", {{1000}, {1010}, {990}, {1000}}, {}},
      {"a clean 1:2 split", {{1000}, {1010}, {500, 100}, {505}}, {}},
      {"a 1:2 split flagged a day early",
       {{1000}, {1000, 100}, {500}, {505}},
       {{1,
         "split of 100 % (1 + r/100 = 2) flagged on 2025-09-02 does not show in the closes: "
         "1000 on 2025-09-01, 1000 on 2025-09-02, where about 500 was due; the close moves "
         "so on the next day with trade, 500 on 2025-09-03: flagged a day early?"}}},
      {"a 1:2 split flagged a day late",
       {{1000}, {500}, {500, 100}, {505}},
       {{2, "flagged a day late?"}}},
      {"a clean 2:1 reverse split (r = -50)", {{500}, {505}, {1010, -50}, {1000}}, {}},
      {"a 2:1 reverse split flagged a day early",
       {{500}, {500, -50}, {1000}, {1000}},
       {{1, "where about 1000 was due; the close moves so on the next day with trade"}}},
      {"a 1:3 split (r = 200) borne out", {{900}, {300, 200}, {310}}, {}},
      {"a split on a day without trade, borne out across it", {{1000}, {0, 100}, {500}}, {}},
      {"a split whose rate the store ignores (r = -100)", {{1000}, {1000, -100}, {1000}}, {}},
      {"a split of 1:1.1 cannot be told from the market", {{1000}, {1000, 10}, {1000}}, {}},
      {"a x2 jump reversing in 3 days",
       {{1000}, {2000}, {2020}, {1980}, {1010}, {1000}},
       {{1,
         "the close jumps x2 from 1000 on 2025-09-01 to 2000 on 2025-09-02 and is back at "
         "1010 on 2025-09-05, with no split flagged"}}},
      {"a x2 jump reversing in 4 days is not told",
       {{1000}, {2000}, {2020}, {1980}, {2000}, {1000}},
       {}},
      {"a x2 jump that stays", {{1000}, {2000}, {2020}, {1980}, {2000}}, {}},
      {"a jump just under x2 that reverses", {{1000}, {1990}, {1000}}, {}},
      {"a x1/2 jump that reverses",
       {{1000}, {500}, {1000}, {1000}},
       {{1,
         "the close jumps /2 from 1000 on 2025-09-01 to 500 on 2025-09-02 and is back at "
         "1000 on 2025-09-03"}}},
      {"a jump back only part of the way is no reversal", {{1000}, {2000}, {1500}, {1500}}, {}},
      {"days without trade around a jump",
       {{1000}, {0}, {2000}, {0}, {0}, {1000}},
       {{2, "from 1000 on 2025-09-01 to 2000 on 2025-09-03 and is back at 1000 on 2025-09-08"}}},
      {"a day without trade is no jump", {{1000}, {0}, {1000}, {0}, {1000}}, {}},
      {"a jump undone by a correct split is no reversal",
       {{1000}, {2000}, {1000, 100}, {1000}},
       {}},
      {"a one-day spike is told once, not again on its way back",
       {{1000}, {2000}, {1000}, {2000}, {2000}, {2000}},
       {{1, "back at 1000 on 2025-09-03"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<DataWarning> warnings = CheckBars(7203, BarsOf(c.days));
    ASSERT_EQ(warnings.size(), c.faults.size());
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_EQ(warnings[i].code, 7203);
      EXPECT_EQ(warnings[i].date, kDates[static_cast<std::size_t>(c.faults[i].day)]);
      EXPECT_NE(warnings[i].text.find(c.faults[i].says), std::string::npos) << warnings[i].text;
    }
  }
}

// A daily line of the importer's own layout with a split rate.
std::string Line(int code, std::int32_t date, double close, int split = 0) {
  testing::DailyCsvBar bar{code, date, close, close, close, close, 1000};
  std::string line = testing::DailyCsvLine(bar);
  if (split != 0) line.insert(line.size() - 1, "," + std::to_string(split));
  return line;
}

class ImportChecksTest : public ::testing::Test {
 protected:
  void SetUp() override { temp_.Write("listing.csv", "1301,水産,T1\n1332,漁業,T1\n"); }

  // Imports `files` and `listing` (names in the temporary folder) into `workdir`.
  ImportSummary Import(const std::vector<std::string>& files, bool replace = false,
                       const std::string& listing = "listing.csv",
                       const std::string& workdir = "work") {
    ImportOptions options;
    options.replace = replace;
    for (const std::string& file : files) options.daily_files.push_back(temp_.root() / file);
    options.listing_file = temp_.root() / listing;
    options.out_dir = temp_.root() / workdir;
    Progress quiet(false);
    return ImportStore(options, quiet);
  }
  std::vector<DataWarning> Kept() const {
    return MarketArchive(MarketArchive::PathIn(temp_.root() / "work"), MarketArchive::Mode::kRead)
        .DataWarnings();
  }

  TempStore temp_;
};

// The faults of an import reach the archive and the summary; the bars stay
// as they were; the same files again tell nothing new, and keep nothing twice.
TEST_F(ImportChecksTest, FaultsAreKeptAndToldOnce) {
  std::string daily;
  for (std::size_t d = 0; d < 8; ++d) {
    // 1301: a split flagged a day early on day 3; 1332: a spike on day 5.
    const double p1301 = d < 4 ? 1000 : 500, p1332 = d == 5 ? 4000 : 2000;
    daily += Line(1301, kDates[d], p1301, d == 3 ? 100 : 0) + Line(1332, kDates[d], p1332);
  }
  temp_.Write("daily.csv", daily);
  const ImportSummary first = Import({"daily.csv"});
  ASSERT_EQ(first.warnings.size(), 2u);
  EXPECT_EQ(first.warnings[0].rfind("code 1301 on 2025-09-04: split of 100 %", 0), 0u)
      << first.warnings[0];
  EXPECT_EQ(first.warnings[1].rfind("code 1332 on 2025-09-08: the close jumps x2", 0), 0u)
      << first.warnings[1];
  const std::vector<DataWarning> kept = Kept();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].code, 1301);
  EXPECT_EQ(kept[0].date, 20250904);
  EXPECT_EQ(kept[1].code, 1332);
  EXPECT_EQ(kept[1].date, 20250908);
  const MarketArchive archive(MarketArchive::PathIn(temp_.root() / "work"),
                              MarketArchive::Mode::kRead);
  const int codes[] = {1301};
  archive.ForEachCode(codes, 202509, 202509, [](int, std::span<const DatedBar> bars) {
    ASSERT_EQ(bars.size(), 8u);
    EXPECT_EQ(bars[3].bar.split_rate, 100);
    EXPECT_EQ(bars[3].bar.close, 1000);
  });
  EXPECT_EQ(Import({"daily.csv"}).warnings, std::vector<std::string>());
  EXPECT_EQ(Kept().size(), 2u);
}

// An evening's file is checked with the archived days before it: a jump on
// the last day of a month that the first day of the next takes back is told
// on that evening.
TEST_F(ImportChecksTest, AnEveningIsCheckedWithTheDaysBeforeIt) {
  // Monday 22 September to Wednesday 1 October 2025.
  const std::vector<std::int32_t> dates = testing::Weekdays(20250922, 8);
  std::string days;
  for (std::size_t d = 0; d < 7; ++d) days += Line(1301, dates[d], d == 6 ? 2000 : 1000);
  temp_.Write("days.csv", days);
  temp_.Write("evening.csv", Line(1301, dates[7], 1000));
  EXPECT_EQ(Import({"days.csv"}).warnings, std::vector<std::string>());
  const ImportSummary evening = Import({"evening.csv"});
  ASSERT_EQ(evening.warnings.size(), 1u);
  EXPECT_EQ(evening.warnings[0],
            "code 1301 on 2025-09-30: the close jumps x2 from 1000 on 2025-09-29 to 2000 on "
            "2025-09-30 and is back at 1000 on 2025-10-01, with no split flagged");
}

// The data service's files bring codes the store cannot hold every evening:
// each is warned of the first time, and afterwards only counted.
TEST_F(ImportChecksTest, ACodeTheStoreCannotHoldIsWarnedOfOnce) {
  const auto day = [](std::int32_t date, const std::vector<const char*>& codes) {
    std::string json = "[";
    for (const char* code : codes) {
      json += std::string(json.size() > 1 ? "," : "") + R"({"Date": ")" + IsoDate(date) +
              R"(", "Code": ")" + code + R"(", "O": 100, "H": 101, "L": 99, "C": 100})";
    }
    return json + "]";
  };
  temp_.Write("first.json", day(kDates[0], {"13010", "130A0", "135A0", "130A0"}));
  temp_.Write("second.json", day(kDates[1], {"13010", "130A0", "135A0"}));
  temp_.Write("third.json", day(kDates[2], {"13010", "130A0", "286A0"}));
  struct Evening {
    const char* file;
    std::vector<std::string> warnings;
    std::string note;
  };
  const Evening evenings[] = {
      {"first.json",
       {"daily bars: 3 lines of 2 codes the store cannot hold were left out (2 new: 130A0, "
        "135A0)"},
       ""},
      {"second.json",
       {},
       "daily bars: 2 lines of 2 codes the store cannot hold were left out (none new)"},
      {"third.json",
       {"daily bars: 2 lines of 2 codes the store cannot hold were left out (1 new: 286A0)"},
       ""},
  };
  for (const Evening& e : evenings) {
    SCOPED_TRACE(e.file);
    const ImportSummary summary = Import({e.file});
    EXPECT_EQ(summary.warnings, e.warnings);
    EXPECT_EQ(summary.left_out_note, e.note);
  }
  const MarketArchive archive(MarketArchive::PathIn(temp_.root() / "work"),
                              MarketArchive::Mode::kRead);
  EXPECT_EQ(archive.WarnedCodes(), (std::vector<std::string>{"130A0", "135A0", "286A0"}));
  // Starting over forgets them.
  EXPECT_EQ(Import({"second.json"}, /*replace=*/true).warnings,
            std::vector<std::string>{
                "daily bars: 2 lines of 2 codes the store cannot hold were left out (2 new: 130A0, "
                "135A0)"});
}

// The instrument list's margin, sector and scale codes reach the archive
// from JSON and CSV, in either generation of the service's names; the
// store's files are those of a list without them.
TEST_F(ImportChecksTest, InstrumentDetailsReachTheArchive) {
  struct Case {
    const char* file;
    const char* text;
    bool details;
  };
  const Case cases[] = {
      // First: the store the others are compared with.
      {"plain.csv", "Code,CoName,Mkt\n13010,水産,0111\n13320,漁業,0111\n130A0,新興,0113\n", false},
      {"current.json", R"({"data": [
         {"Date": "2025-09-01", "Code": "13010", "CoName": "水産", "Mkt": "0111",
          "S17": "1", "S33": "0050", "ScaleCat": "TOPIX Small 1", "Mrgn": "2"},
         {"Date": "2025-09-01", "Code": "13320", "CoName": "漁業", "Mkt": "0111",
          "S17": "1", "S33": "0050", "ScaleCat": "-", "Mrgn": "1"},
         {"Date": "2025-09-01", "Code": "130A0", "CoName": "新興", "Mkt": "0113",
          "S17": "10", "S33": "5250", "ScaleCat": "-", "Mrgn": "1"}],
         "pagination_key": null})",
       true},
      {"first-generation.csv",
       "Date,Code,CompanyName,Sector17Code,Sector33Code,ScaleCategory,MarketCode,MarginCode\n"
       "2025-09-01,13010,水産,1,0050,TOPIX Small 1,0111,2\n"
       "2025-09-01,13320,漁業,1,0050,-,0111,1\n"
       "2025-09-01,130A0,新興,10,5250,-,0113,1\n",
       true},
  };
  temp_.Write("daily.csv", Line(1301, kDates[0], 1000) + Line(1332, kDates[0], 500));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    temp_.Write(c.file, c.text);
    Import({"daily.csv"}, false, c.file, c.file + std::string(".work"));
    const MarketArchive archive(
        MarketArchive::PathIn(temp_.root() / (c.file + std::string(".work"))),
        MarketArchive::Mode::kRead);
    const std::vector<InstrumentDetail> details = archive.InstrumentDetails();
    if (!c.details) {
      EXPECT_TRUE(details.empty());
      continue;
    }
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0].code, 1301);
    EXPECT_EQ(details[0].margin, "2");
    EXPECT_EQ(details[0].sector17, "1");
    EXPECT_EQ(details[0].sector33, "0050");
    EXPECT_EQ(details[0].scale_category, "TOPIX Small 1");
    EXPECT_EQ(details[1].code, 1332);
    EXPECT_EQ(details[1].margin, "1");
    EXPECT_EQ(details[1].scale_category, "-");
    // The store's files are those of the list without the details.
    for (const char* file : {"GYOSEKI.DAT", "INDEX1", "T1Code.Tbl", "INDEXA.csv"}) {
      SCOPED_TRACE(file);
      const std::string plain = temp_.Read(std::string("plain.csv.work/store/") + file);
      EXPECT_FALSE(plain.empty());
      EXPECT_EQ(temp_.Read(c.file + std::string(".work/store/") + file), plain);
    }
  }
}

}  // namespace
}  // namespace dovar7::tools
