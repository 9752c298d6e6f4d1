#include "history/verdict.h"

#include <gtest/gtest.h>

#include <vector>

#include "history/history_run.h"

namespace dovar7 {
namespace {

// A history of one signal a day, each with the 20-day excess given (a
// return of the excess over a baseline of 0); the first `warm_up` days are
// warm-up days.
HistoryResult SignalsWithExcess(const std::vector<double>& excess, std::size_t warm_up = 0) {
  HistoryResult result;
  for (std::size_t d = 0; d < excess.size(); ++d) {
    HistoryHit hit;
    hit.day = d;
    hit.is_signal = true;
    hit.ret[3] = excess[d];
    hit.base[3] = 0;
    result.hits.push_back(hit);
    result.warm_up.push_back(d < warm_up ? 1 : 0);
  }
  return result;
}

// n values around `mean`, spread by `spread` either way.
std::vector<double> Around(double mean, double spread, std::size_t n) {
  std::vector<double> values;
  for (std::size_t i = 0; i < n; ++i) values.push_back(mean + (i % 2 == 0 ? spread : -spread));
  return values;
}

TEST(VerdictTest, TheFourOutcomes) {
  const struct {
    const char* what;
    std::vector<double> excess;
    std::size_t warm_up;
    VerdictKind kind;
    int signals, warm_up_signals;
    const char* sentence_starts;
  } cases[] = {
      {"fell more than the market", Around(-2, 0.5, 40), 0, VerdictKind::kEdge, 40, 0,
       "a clear edge: the 40 signals fell 2.00 points more"},
      {"an interval that takes in 0", Around(0.1, 3, 40), 0, VerdictKind::kNone, 40, 0,
       "no edge shown: the 40 signals' excess"},
      {"rose after the sell signals", Around(1.5, 0.5, 40), 0, VerdictKind::kAgainst, 40, 0,
       "against the screen: the 40 signals rose 1.50 points more"},
      {"29 signals", Around(-2, 0.5, 29), 0, VerdictKind::kTooFew, 29, 0,
       "too few signals to judge the screen (fewer than 30: 29"},
      // The warm-up days' signals are left out, and the rest are too few.
      {"warm-up left out", Around(-2, 0.5, 40), 15, VerdictKind::kTooFew, 25, 15,
       "too few signals to judge the screen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Verdict v = JudgeScreen(SignalsWithExcess(c.excess, c.warm_up));
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.signals, c.signals);
    EXPECT_EQ(v.warm_up_signals, c.warm_up_signals);
    const std::string sentence = VerdictSentence(v);
    EXPECT_EQ(sentence.rfind(c.sentence_starts, 0), 0u) << sentence;
    EXPECT_EQ(sentence.find("warm-up") != std::string::npos, c.warm_up_signals > 0) << sentence;
  }
}

TEST(VerdictTest, HitsThatAreNoSignalOrLackAReturnAreNotJudged) {
  HistoryResult result = SignalsWithExcess(Around(-2, 0.5, 30));
  result.hits[0].is_signal = false;
  result.hits[1].ret[3].reset();
  result.hits[2].base[3].reset();
  const Verdict v = JudgeScreen(result);
  EXPECT_EQ(v.signals, 27);
  EXPECT_EQ(v.kind, VerdictKind::kTooFew);
}

TEST(VerdictTest, AYearIsLabelledOnlyWhereItsIntervalLeavesOutZero) {
  const struct {
    std::optional<MeanInterval> excess;
    YearLabel label;
  } cases[] = {
      {std::nullopt, YearLabel::kNone},
      {MeanInterval{-0.02, -1.89, 1.79, 40}, YearLabel::kNone},
      {MeanInterval{-1.2, -2.0, -0.4, 40}, YearLabel::kFell},
      {MeanInterval{1.2, 0.1, 2.0, 40}, YearLabel::kRose},
      {MeanInterval{0.5, 0, 1.0, 40}, YearLabel::kNone},  // touching 0 takes it in
  };
  for (const auto& c : cases) EXPECT_EQ(LabelYear(c.excess), c.label);
}

// A day is a warm-up day while the store holds fewer than 50 weeks with bars
// before the day's week: no instrument can have the weekly bars the weekly
// stage asks for.
TEST(VerdictTest, WarmUpDaysAreThoseBeforeTheWeeklyHistoryOfBars) {
  const struct {
    const char* what;
    int first_dated_week;    // 0: no dated week
    std::int32_t first_day;  // of the bars; 0: as far back as the calendar
    float week_slot;
    int weekly_history;
    bool warm_up;
  } cases[] = {
      {"a full store, week 51", 1, 0, 51, kLeastWeeksOfHistory, false},
      {"a full store, week 50", 1, 0, 50, kLeastWeeksOfHistory, true},
      {"a young store, 49 weeks before", 251, 0, 300, kLeastWeeksOfHistory, true},
      {"a young store, 50 weeks before", 250, 0, 300, kLeastWeeksOfHistory, false},
      // A calendar dated further back than the bars: the weeks count from
      // the first day with bars (slot 100 here).
      {"bars from week 100, week 150", 1, 20200101 + 100, 150, kLeastWeeksOfHistory, false},
      {"bars from week 100, week 149", 1, 20200101 + 100, 149, kLeastWeeksOfHistory, true},
      {"no week", 1, 0, 0, kLeastWeeksOfHistory, true},
      {"no dated week", 0, 0, 300, kLeastWeeksOfHistory, true},
      {"20 weekly bars asked, 20 before", 1, 0, 21, 20, false},
      {"20 weekly bars asked, 19 before", 1, 0, 20, 20, true},
      {"299 weekly bars asked, a full store", 1, 0, 300, 299, false},
      {"100 weekly bars asked, a young store", 250, 0, 300, 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CalendarTables calendar;
    for (int k = c.first_dated_week; k >= 1 && k <= kBarCount; ++k) {
      calendar.week_date_exact[static_cast<std::size_t>(k)] = 20200101 + k;
    }
    EXPECT_EQ(IsWarmUpDay(calendar, c.week_slot, c.weekly_history, c.first_day), c.warm_up);
  }
}

}  // namespace
}  // namespace dovar7
