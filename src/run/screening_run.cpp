#include "run/screening_run.h"

#include <algorithm>
#include <cmath>

#include "indicators/high_low_deviation.h"
#include "indicators/smooth_deviation.h"
#include "indicators/volume_weighted_average.h"
#include "run/calendar.h"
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

bool PassesPeakTest(float s_w3, float s_w2, float s_w1) {
  return s_w1 >= 10 && s_w3 < s_w2 && s_w2 > s_w1;
}

bool PassesDegreeTest(float signal_degree) { return signal_degree >= 90; }

RunSlots SlotsOfDay(const CalendarTables& calendar, int selected_index) {
  RunSlots slots;
  const int day = std::clamp(selected_index + 1, 0, kBarSlots - 1);
  slots.day_slot = static_cast<float>(day);
  WeekBarOfDay(calendar, slots.day_slot, slots.week_slot);
  MonthBarOfDay(calendar, slots.day_slot, slots.month_slot);
  slots.search_date = calendar.day_date[day];
  return slots;
}

RecordFile LoadRunUniverse(const std::string& data_path, const UniverseChoice& choice,
                           RunObserver& observer, std::optional<Error>& error) {
  UniverseBuild build = BuildSearchUniverse(data_path, choice, observer);
  if (build.error) {
    error = std::move(build.error);
    return RecordFile(std::string(), kUniverseRecordSize);
  }
  // The universe as built, whether or not "KENKUBUN.TBL" could be written.
  return RecordFile(std::move(build.records), kUniverseRecordSize);
}

std::string ReadUniverseCode(const RecordFile& universe, std::size_t i, SjisConverter& sjis) {
  const auto* bytes = reinterpret_cast<const char*>(universe.Record(i).data());
  return sjis.ToUtf8({bytes, kUniverseCodeWidth});
}

std::string ReadUniverseName(const RecordFile& universe, std::size_t i, SjisConverter& sjis) {
  const auto* bytes = reinterpret_cast<const char*>(universe.Record(i).data());
  return sjis.ToUtf8({bytes + kUniverseCodeWidth, kUniverseNameWidth});
}

RecordStatus::RecordStatus(RunObserver& observer, double record_count)
    : observer_(observer),
      shows_count_(observer.ShowsStatus(1)),
      shows_instrument_(observer.ShowsStatus(2)),
      count_suffix_("/" + NumberText(record_count)) {}

void RecordStatus::Show(std::size_t i, const UniverseRecord& record) {
  if (shows_count_) {
    observer_.ShowStatus(1, "銘柄数:" + NumberText(static_cast<double>(i)) + count_suffix_);
  }
  if (shows_instrument_) {
    observer_.ShowStatus(2, "銘柄" + record.code + " " + std::string(Utf8Left(record.name, 10)));
  }
}

bool IsScreenedCode(const std::string& code) { return RoundToSingle(NumericValue(code)) >= 1301; }

std::string InstrumentBarPath(const std::string& code, std::int16_t time_frame) {
  if (IsNumericText(code)) {
    return StockBarFile("", time_frame, RoundToSingle(NumericValue(code)));
  }
  return IndexBarFile("", time_frame, code);
}

std::vector<std::string> BarFilesOfRun(const RecordFile& universe,
                                       std::span<const std::int16_t> time_frames) {
  std::vector<std::string> files;
  SjisConverter sjis;
  const std::size_t n = universe.record_count();
  files.reserve(n * time_frames.size());
  for (std::size_t i = 1; i <= n; ++i) {
    const std::string code = ReadUniverseCode(universe, i, sjis);
    if (!IsScreenedCode(code)) continue;
    for (const std::int16_t time_frame : time_frames) {
      files.push_back(InstrumentBarPath(code, time_frame));
    }
  }
  return files;
}

void LoadInstrument(Session& session, std::int16_t time_frame, Volumes volumes,
                    const ReadAhead* read_ahead) {
  session.time_frame = time_frame;
  if (IsNumericText(session.code_text)) {
    LoadStockBars(session, volumes, read_ahead);
  } else {
    LoadIndexBars(session, volumes, read_ahead);
  }
  AdjustForSplits(session.bars);
}

void WeeklyWork::Reset() {
  smoothed_ready_ = false;
  degree_bar_ = -1;
}

const SingleSeries& WeeklyWork::Smoothed(const BarSeries& weekly) {
  if (!smoothed_ready_) {
    average13_ = {};
    deviation13_ = {};
    smoothed13_ = {};
    VolumeWeightedAverage(weekly, 13, average13_);
    HighLowDeviation(weekly, 13, average13_, deviation13_);
    SmoothDeviation(weekly, 13, deviation13_, smoothed13_, 2, 12);
    smoothed_ready_ = true;
  }
  return smoothed13_;
}

const SingleSeries& WeeklyWork::SignalDegree(const BarSeries& weekly, float evaluation_bar,
                                             bool keep_series) {
  if (!(evaluation_bar <= degree_bar_) || (keep_series && !series_kept_)) {
    signal_degree_ = {};
    ComputeSignalDegree(weekly, signal_degree_, evaluation_bar,
                        keep_series ? &signal_series_ : nullptr);
    degree_bar_ = evaluation_bar;
    series_kept_ = keep_series;
  }
  return signal_degree_;
}

namespace {

int Slot(float slot) { return static_cast<int>(std::lround(slot)); }

}  // namespace

std::optional<Stage> MonthlyStage(const BarSeries& monthly, float month_slot) {
  const int month = Slot(month_slot);
  if (month_slot - monthly.first_bar < 4) return Stage::kMonthlyHistory;
  for (int k = month - 3; k <= month - 1; ++k) {
    if (!(monthly.adj_open[k] < monthly.adj_close[k])) return Stage::kMonthly;
  }
  return std::nullopt;
}

std::optional<Stage> WeeklyStage(const BarSeries& weekly, float week_slot, float evaluation_bar,
                                 WeeklyWork& work, bool explain, Explanation& why) {
  const int week = Slot(week_slot);
  if (week_slot - weekly.first_bar < 50) return Stage::kWeeklyHistory;
  const SingleSeries& s = work.Smoothed(weekly);
  why.smoothed = {s[week - 3], s[week - 2], s[week - 1]};
  if (!PassesPeakTest(s[week - 3], s[week - 2], s[week - 1])) return Stage::kWeeklyPeak;
  const SingleSeries& degree = work.SignalDegree(weekly, evaluation_bar, explain);
  why.signal_degree = degree[week - 1];
  if (explain) {
    why.values = SignalValuesAt(work.signal_series(), week - 1);
    why.scores = BandScoresAt(work.signal_series(), week - 1);
  }
  if (!PassesDegreeTest(degree[week - 1])) return Stage::kWeeklyDegree;
  why.weekly_close = weekly.adj_close[week - 1];
  return std::nullopt;
}

std::optional<Stage> DailyStage(const BarSeries& daily, float day_slot, float v, Explanation& why) {
  const int day = Slot(day_slot);
  // A day without a close has nothing to compare. A day with a close is
  // compared even where it lies after last_bar (a partial newest bar with a
  // zero high or open).
  const bool has_close = day >= 1 && daily.raw_close[day] != 0;
  if (has_close) why.daily_close = daily.adj_close[day];
  if (!(has_close && v > daily.adj_close[day])) return Stage::kDaily;
  return std::nullopt;
}

std::string HitMarket(const std::string& data_path, const std::string& code,
                      IndexEntryFields& index_fields, MarketListing& listing) {
  if (IsNumericText(code)) {
    return listing.MarketName(static_cast<std::int16_t>(std::lround(NumericValue(code))));
  }
  FindIndexEntry(data_path, code, index_fields);
  return index_fields.market_text;
}

Hit MakeHit(const UniverseRecord& record, std::string market, const BarSeries& daily,
            float day_slot) {
  Hit hit;
  hit.code_number = static_cast<std::int16_t>(std::lround(NumericValue(record.code)));
  hit.code = record.code;
  hit.name = std::string(TrimBlanks(Utf8Left(record.name, 10)));
  hit.market = std::move(market);
  const int slot = Slot(day_slot);
  hit.close = daily.raw_close[slot];
  hit.volume = RoundVolume(daily.volume[slot], 1);
  return hit;
}

namespace {

class Screener {
 public:
  // `keep_series`: also compute the indicator values and band scores, and
  // keep the weekly bars past the daily load, for series().
  // `monthly_files` reads the monthly files of the screened records ahead, in order.
  Screener(Session& session, const RunSlots& slots, bool keep_series, BarPrefetch& monthly_files)
      : session_(session),
        slots_(slots),
        keep_series_(keep_series),
        monthly_files_(monthly_files) {}

  // Runs the stages for the instrument in session.code_text; returns the
  // stage at which it left the chain and fills `why`.
  Stage Screen(Explanation& why) {
    const std::optional<ReadAhead> monthly =
        monthly_files_.TakeNext(InstrumentBarPath(session_.code_text, kMonthly));
    LoadInstrument(session_, kMonthly, kMonthlyVolumes, monthly ? &*monthly : nullptr);
    if (auto out = MonthlyStage(session_.bars, slots_.month_slot)) return *out;
    LoadInstrument(session_, kWeekly);
    work_.Reset();
    if (auto out = WeeklyStage(session_.bars, slots_.week_slot, slots_.week_slot, work_,
                               keep_series_, why)) {
      return *out;
    }
    const float v = *why.weekly_close;
    if (keep_series_) weekly_ = session_.bars;
    LoadInstrument(session_, kDaily);
    if (auto out = DailyStage(session_.bars, slots_.day_slot, v, why)) return *out;
    return Stage::kHit;
  }

  // The series of the instrument last screened to a hit.
  HitSeries series() const {
    return {weekly_, work_.average13(), work_.smoothed13(), work_.signal_degree(), session_.bars};
  }

 private:
  Session& session_;
  const RunSlots& slots_;
  bool keep_series_;
  BarPrefetch& monthly_files_;
  WeeklyWork work_;
  BarSeries weekly_;
};

}  // namespace

RunResult RunScreening(Session& session, const RunRequest& request, RunObserver& observer,
                       ExplainSink* explain, HitSeriesSink* hit_series) {
  RunResult result;
  const CalendarTables& calendar = session.calendar;
  const RunSlots slots = SlotsOfDay(calendar, request.selected_index);
  std::string line0 =
      "  検索日付：" + FormatShortDate(calendar.day_date_short[Slot(slots.day_slot)]);
  observer.ShowStatus(0, line0);
  result.day_slot = slots.day_slot;
  line0 += "  ﾎﾟｲﾝﾄ" + NumberText(result.day_slot);
  observer.ShowStatus(0, line0);
  result.week_slot = slots.week_slot;
  result.month_slot = slots.month_slot;
  result.search_date = slots.search_date;

  // Each run sees the store's folders as they are when it starts.
  session.store_names.Clear();
  std::optional<Error> universe_error;
  const RecordFile universe =
      LoadRunUniverse(session.data_path, request.universe, observer, universe_error);
  if (universe_error) {
    result.universe_error = std::move(universe_error);
    return result;
  }
  const double n = static_cast<double>(universe.size_in_bytes()) / kUniverseRecordSize;
  result.record_count = n;

  constexpr std::int16_t kFirstLoad[] = {kMonthly};
  BarPrefetch monthly_files(session.data_path, BarFilesOfRun(universe, kFirstLoad));
  Screener screener(session, slots, explain != nullptr || hit_series != nullptr, monthly_files);
  // One for the whole run: an index without a line keeps the last text.
  IndexEntryFields index_fields;
  MarketListing listing(session.data_path);
  SjisConverter sjis;
  // Texts that nobody shows are not built.
  RecordStatus status(observer, n);
  const bool shows_hits = observer.ShowsStatus(3);
  const bool shows_hit = observer.ShowsStatus(4);
  // The name of a record is converted only where it is shown or kept.
  const bool names_every_record =
      status.shows_name() || explain != nullptr || hit_series != nullptr;
  for (std::size_t i = 1; static_cast<double>(i) <= n; ++i) {
    if (!observer.Yield()) {
      result.stopped = true;
      return result;
    }
    UniverseRecord record{ReadUniverseCode(universe, i, sjis), {}};
    if (names_every_record) record.name = ReadUniverseName(universe, i, sjis);
    const std::string& code = record.code;
    const std::string& name = record.name;
    status.Show(i, record);
    session.code_text = code;
    session.code_value = RoundToSingle(NumericValue(code));

    Explanation why;
    why.record = static_cast<int>(i);
    why.code = code;
    why.name = name;
    why.month_slot = result.month_slot;
    why.week_slot = result.week_slot;
    why.day_slot = result.day_slot;
    why.stage = IsScreenedCode(code) ? screener.Screen(why) : Stage::kBelow1301;
    if (why.stage == Stage::kHit) {
      if (!names_every_record) record.name = ReadUniverseName(universe, i, sjis);
      result.hits.push_back(MakeHit(record,
                                    HitMarket(session.data_path, code, index_fields, listing),
                                    session.bars, result.day_slot));
      if (shows_hits) {
        observer.ShowStatus(3, "合格銘柄数:" + NumberText(static_cast<int>(result.hits.size())));
      }
      if (shows_hit) observer.ShowStatus(4, "合格銘柄" + code + " " + name);
      if (hit_series != nullptr) hit_series->Collect(result.hits.back(), why, screener.series());
    }
    if (explain != nullptr) explain->Explain(why);
  }
  return result;
}

}  // namespace dovar7
