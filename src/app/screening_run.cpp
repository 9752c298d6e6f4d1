/*
 * Screens every record of the universe table on one selected day. The day slot is mapped to week
 * and month slots. Each record with a code of 1301 or more goes through the Screener's monthly,
 * weekly and daily stages. Each stage reloads the instrument into the shared session's bars, so
 * after a hit those bars are the daily ones that give the hit's close and volume. Every record
 * yields an Explanation for the explain sink, and every hit yields a HitSeries for the hit series
 * sink; both are optional.
 */
#include "app/screening_run.h"

#include <algorithm>
#include <cmath>

#include "app/calendar.h"
#include "indicators/high_low_deviation.h"
#include "indicators/smooth_deviation.h"
#include "indicators/volume_weighted_average.h"
#include "signal/signal_degree.h"
#include "store/bar_loader.h"
#include "store/index_entry.h"
#include "store/market_name.h"
#include "store/split_adjustment.h"
#include "store/volume_rounding.h"
#include "util/number_text.h"
#include "util/numeric_value.h"
#include "util/record_file.h"
#include "util/round_to_single.h"
#include "util/shift_jis.h"
#include "util/utf8.h"

namespace dovar7 {

// Returns an empty text for a value outside the enumeration.
std::string_view StageName(Stage stage) {
  switch (stage) {
    case Stage::kBelow1301:
      return "below-1301";
    case Stage::kMonthlyHistory:
      return "monthly-history";
    case Stage::kMonthly:
      return "monthly";
    case Stage::kWeeklyHistory:
      return "weekly-history";
    case Stage::kWeeklyPeak:
      return "weekly-peak";
    case Stage::kWeeklyDegree:
      return "weekly-degree";
    case Stage::kDaily:
      return "daily";
    case Stage::kHit:
      return "hit";
  }
  return "";
}

// S must rise into w-2 and fall at w-1 while staying at 10 or more. 8, 14, 12 passes; 8, 14, 9
// fails, being below 10; 14, 14, 12 fails because the rise must be strict.
bool PassesPeakTest(float s_w3, float s_w2, float s_w1) {
  return s_w1 >= 10 && s_w3 < s_w2 && s_w2 > s_w1;
}

// 90 passes, 89.9 fails.
bool PassesDegreeTest(float signal_degree) { return signal_degree >= 90; }

namespace {

// The run's work series; cleared for every instrument, so that no value of
// an earlier instrument can decide about a later one.
struct WorkSeries {
  SingleSeries average13{};    // ScreenAverage13
  SingleSeries deviation13{};  // ScreenDeviation13
  SingleSeries smoothed13{};   // ScreenSmoothed13
  SingleSeries signal_degree{};
  SignalSeries signal_series{};
};

// Loads the instrument of the session in `time_frame` and adjusts it: a
// stock when the code is numeric text, an index otherwise.
void LoadInstrument(Session& session, std::int16_t time_frame) {
  session.time_frame = time_frame;
  // A numeric code is loaded as a stock, any other code as an index.
  if (IsNumericText(session.code_text)) {
    LoadStockBars(session);
  } else {
    LoadIndexBars(session);
  }
  AdjustForSplits(session.bars);
}

// Rounds half away from zero: slot 12.5 gives 13.
int Slot(float slot) { return static_cast<int>(std::lround(slot)); }

class Screener {
 public:
  // `keep_series`: also compute the indicator values and band scores, and
  // keep the weekly bars past the daily load, for series().
  Screener(Session& session, RunResult& result, bool keep_series)
      : session_(session), result_(result), keep_series_(keep_series) {}

  // Runs the stages for the instrument in session.code_text; returns the
  // stage at which it left the chain and fills `why`.
  Stage Screen(Explanation& why) {
    // A reference to the session's bars, so after each LoadInstrument it sees the newly loaded
    // time frame.
    BarSeries& bars = session_.bars;
    const int month = Slot(result_.month_slot);
    const int week = Slot(result_.week_slot);
    const int day = Slot(result_.day_slot);

    LoadInstrument(session_, kMonthly);
    // Needs at least four monthly bars before the month: with first bar 10 and month slot 13 the
    // difference is 3 and the instrument stops here.
    if (result_.month_slot - bars.first_bar < 4) return Stage::kMonthlyHistory;
    // Examines the three months before the search month; each must close strictly above its open,
    // so an equal close fails.
    for (int k = month - 3; k <= month - 1; ++k) {
      if (!(bars.adj_open[k] < bars.adj_close[k])) return Stage::kMonthly;
    }

    LoadInstrument(session_, kWeekly);
    // Needs at least 50 weekly bars before the search week.
    if (result_.week_slot - bars.first_bar < 50) return Stage::kWeeklyHistory;
    // Cleared so that no value of an earlier instrument is left in the series.
    work_ = WorkSeries{};
    VolumeWeightedAverage(bars, 13, work_.average13);
    HighLowDeviation(bars, 13, work_.average13, work_.deviation13);
    SmoothDeviation(bars, 13, work_.deviation13, work_.smoothed13, 2, 12);
    const SingleSeries& s = work_.smoothed13;
    // Recorded before the test, so an explanation also shows the values of an instrument that
    // failed it.
    why.smoothed = {s[week - 3], s[week - 2], s[week - 1]};
    if (!PassesPeakTest(s[week - 3], s[week - 2], s[week - 1])) return Stage::kWeeklyPeak;
    ComputeSignalDegree(bars, work_.signal_degree, result_.week_slot,
                        keep_series_ ? &work_.signal_series : nullptr);
    why.signal_degree = work_.signal_degree[week - 1];
    if (keep_series_) {
      why.values = SignalValuesAt(work_.signal_series, week - 1);
      why.scores = BandScoresAt(work_.signal_series, week - 1);
    }
    if (!PassesDegreeTest(work_.signal_degree[week - 1])) return Stage::kWeeklyDegree;

    // Taken from the weekly bars before the daily load replaces them.
    const float v = bars.adj_close[week - 1];
    why.weekly_close = v;
    // Copied only when series are kept, because the daily load overwrites the weekly bars.
    if (keep_series_) weekly_ = bars;
    LoadInstrument(session_, kDaily);
    // Without a daily bar on the search day there is no close to compare.
    const bool has_close = day >= 1 && bars.first_bar <= result_.day_slot &&
                           result_.day_slot <= bars.last_bar && bars.raw_close[day] != 0;
    if (has_close) why.daily_close = bars.adj_close[day];
    // The weekly close must be strictly above the day's close: v 500 and a daily close of 480 is a
    // hit, while 500 stops here.
    if (!(has_close && v > bars.adj_close[day])) return Stage::kDaily;
    return Stage::kHit;
  }

  // The series of the instrument last screened to a hit.
  HitSeries series() const {
    // The references point into this screener and the session, so they change with the next record
    // screened.
    return {weekly_, work_.average13, work_.smoothed13, work_.signal_degree, session_.bars};
  }

 private:
  Session& session_;
  RunResult& result_;
  bool keep_series_;
  WorkSeries work_;
  BarSeries weekly_;
};

}  // namespace

RunResult RunScreening(Session& session, const RunRequest& request, RunObserver& observer,
                       ExplainSink* explain, HitSeriesSink* hit_series) {
  RunResult result;
  const CalendarTables& calendar = session.calendar;
  // Index -1, no date, becomes slot 0; the slot never exceeds kBarSlots - 1.
  const int day = std::clamp(request.selected_index + 1, 0, kBarSlots - 1);
  std::string line0 = "  検索日付：" + FormatShortDate(calendar.day_date_short[day]);
  observer.ShowStatus(0, line0);
  result.day_slot = static_cast<float>(day);
  line0 += "  ﾎﾟｲﾝﾄ" + NumberText(result.day_slot);
  observer.ShowStatus(0, line0);
  WeekBarOfDay(calendar, result.day_slot, result.week_slot);
  MonthBarOfDay(calendar, result.day_slot, result.month_slot);
  result.search_date = calendar.day_date[day];

  BuildSearchUniverse(session.data_path, request.universe, observer);
  // Read after BuildSearchUniverse, so the loop screens the universe just built.
  const RecordFile universe =
      RecordFile::Read(session.data_path + "KENKUBUN.TBL", kUniverseRecordSize);
  // A trailing partial record counts as a fraction that the loop skips: two and a half records
  // give n = 2.5 and records 1 and 2.
  const double n = static_cast<double>(universe.size_in_bytes()) / kUniverseRecordSize;
  result.record_count = n;

  Screener screener(session, result, explain != nullptr || hit_series != nullptr);
  IndexEntryFields
      index_fields;  // one for the whole run: an index without a line keeps the last text
  for (std::size_t i = 1; static_cast<double>(i) <= n; ++i) {
    // Checked once per record; a stop returns the hits found so far, with stopped set.
    if (!observer.Yield()) {
      result.stopped = true;
      return result;
    }
    const auto record = universe.Record(i);
    const auto* bytes = reinterpret_cast<const char*>(record.data());
    const std::string code = SjisToUtf8({bytes, kUniverseCodeWidth});
    const std::string name = SjisToUtf8({bytes + kUniverseCodeWidth, kUniverseNameWidth});
    observer.ShowStatus(1, "銘柄数:" + NumberText(static_cast<double>(i)) + "/" + NumberText(n));
    observer.ShowStatus(2, "銘柄" + code + " " + std::string(Utf8Left(name, 10)));
    session.code_text = code;
    session.code_value = RoundToSingle(NumericValue(code));

    Explanation why;
    why.record = static_cast<int>(i);
    why.code = code;
    why.name = name;
    why.month_slot = result.month_slot;
    why.week_slot = result.week_slot;
    why.day_slot = result.day_slot;
    // A code below 1301 is never loaded; its explanation has only the record, code, name and
    // slots.
    why.stage = session.code_value < 1301 ? Stage::kBelow1301 : screener.Screen(why);
    if (why.stage == Stage::kHit) {
      Hit hit;
      hit.code_number = static_cast<std::int16_t>(std::lround(NumericValue(code)));
      hit.code = code;
      hit.name = std::string(TrimBlanks(Utf8Left(name, 10)));
      if (IsNumericText(code)) {
        hit.market = MarketName(session.data_path, hit.code_number);
      } else {
        FindIndexEntry(session.data_path, code, index_fields);
        hit.market = index_fields.market_text;
      }
      // The last stage of a hit loaded the daily bars, so session.bars holds this instrument's
      // search day.
      const int slot = Slot(result.day_slot);
      hit.close = session.bars.raw_close[slot];
      hit.volume = RoundVolume(session.bars.volume[slot], 1);
      result.hits.push_back(std::move(hit));
      observer.ShowStatus(3, "合格銘柄数:" + NumberText(static_cast<int>(result.hits.size())));
      observer.ShowStatus(4, "合格銘柄" + code + " " + name);
      // Called after push_back, so result.hits.back() is this hit.
      if (hit_series != nullptr) hit_series->Collect(result.hits.back(), why, screener.series());
    }
    // Each record is reported, whether it passed or failed.
    if (explain != nullptr) explain->Explain(why);
  }
  return result;
}

}  // namespace dovar7
