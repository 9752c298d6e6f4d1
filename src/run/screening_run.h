#ifndef DOVAR7_RUN_SCREENING_RUN_H_
#define DOVAR7_RUN_SCREENING_RUN_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_observer.h"
#include "signal/signal_scoring.h"
#include "store/bar_loader.h"
#include "store/index_entry.h"
#include "store/market_name.h"
#include "store/search_universe.h"
#include "store/session.h"
#include "util/record_file.h"
#include "util/shift_jis.h"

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

struct RunRequest {
  int selected_index = -1;  // the selected date list entry; -1: no date selected
  UniverseChoice universe;
};

struct RunResult {
  bool stopped = false;  // the observer asked to stop: no result file
  // The universe could not be built (reported by the builder): nothing was
  // screened and no result file may be written.
  std::optional<Error> universe_error;
  float day_slot = 0;            // daySlot: selected index + 1
  float week_slot = 0;           // WeekBarOfDay of day_slot, 0 when none
  float month_slot = 0;          // MonthBarOfDay of day_slot, 0 when none
  std::int32_t search_date = 0;  // DayDate of day_slot (0 for slot 0)
  double record_count = 0;       // universe records screened
  std::vector<Hit> hits;         // in the order found
};

// The stage at which an instrument left the rule chain.
enum class Stage {
  kBelow1301,       // code below 1301: never screened
  kMonthlyHistory,  // fewer than 4 monthly bars before the month examined
  kMonthly,         // the three months before did not all close above their open
  kWeeklyHistory,   // fewer than 50 weekly bars before the week examined
  kWeeklyPeak,      // the smoothed deviation did not peak at 10 or more
  kWeeklyDegree,    // the signal degree stood below 90
  kDaily,           // the day's close was not below the week's close
  kHit,
};
std::string_view StageName(Stage stage);  // "below-1301", "monthly-history", ...

// Why one universe record passed or failed; a field is empty where its stage
// was not reached.
struct Explanation {
  int record = 0;
  std::string code, name;  // as stored (name: all 20 characters)
  Stage stage = Stage::kBelow1301;
  float month_slot = 0, week_slot = 0, day_slot = 0;
  std::optional<std::array<float, 3>> smoothed;                         // S(w-3), S(w-2), S(w-1)
  std::optional<float> signal_degree;                                   // at w-1
  std::optional<std::array<float, kSignalSeriesCount>> values, scores;  // at w-1
  std::optional<float> weekly_close;  // v, the adjusted weekly close at w-1
  std::optional<float> daily_close;   // adjusted daily close of the search day
};

class ExplainSink {
 public:
  virtual ~ExplainSink() = default;
  virtual void Explain(const Explanation& explanation) = 0;
};

// The series one hit was screened on, as the run computed them. The
// references are valid only during HitSeriesSink::Collect.
struct HitSeries {
  const BarSeries& weekly;            // the weekly bars of the weekly stage, split-adjusted
  const SingleSeries& average13;      // ScreenAverage13
  const SingleSeries& smoothed13;     // ScreenSmoothed13, the smoothed deviation S
  const SingleSeries& signal_degree;  // written at bars 31..weekSlot
  const BarSeries& daily;             // the daily bars of the daily stage, split-adjusted
};

// Receives the series behind every hit, for a caller that shows them.
class HitSeriesSink {
 public:
  virtual ~HitSeriesSink() = default;
  // Called once per hit, after `hit` was added to the result; `why` holds the
  // values at w-1 (indicator values and band scores included).
  virtual void Collect(const Hit& hit, const Explanation& why, const HitSeries& series) = 0;
};

// The weekly peak test on the smoothed deviation S at weeks w-3, w-2, w-1:
// S peaked at w-2 and fell at w-1 while staying at 10 or more.
bool PassesPeakTest(float s_w3, float s_w2, float s_w1);

// The weekly signal-degree test at w-1: 90 or more.
bool PassesDegreeTest(float signal_degree);

// The rule chain, shared by every driver of a screen (the single-date run and
// the history). A driver loads each time frame of an instrument with
// LoadInstrument and runs the stage of that time frame on the bars loaded; a
// stage returns the stage at which the instrument left the chain, or nothing
// when it passed, and fills what it examined into `why`.

// The slots a run examines for the date list entry `selected_index`.
struct RunSlots {
  float day_slot = 0;            // selected index + 1, clamped to 0..300
  float week_slot = 0;           // WeekBarOfDay of day_slot, 0 when none
  float month_slot = 0;          // MonthBarOfDay of day_slot, 0 when none
  std::int32_t search_date = 0;  // DayDate of day_slot (0 for slot 0)
};
RunSlots SlotsOfDay(const CalendarTables& calendar, int selected_index);

// Builds the search universe for `choice` (BuildSearchUniverse, which reports
// its own errors to `observer`) and returns it as built, also when
// "KENKUBUN.TBL" could not be written. When it could not be built, sets
// `error` and returns an empty universe, which no run may screen.
RecordFile LoadRunUniverse(const std::string& data_path, const UniverseChoice& choice,
                           RunObserver& observer, std::optional<Error>& error);

// Record `i` (from 1) of the universe: code and name as stored, in UTF-8.
struct UniverseRecord {
  std::string code;  // four characters
  std::string name;  // twenty characters
};
// The two halves of record `i`, each converted on its own: a run converts a
// name only where it is shown or kept.
std::string ReadUniverseCode(const RecordFile& universe, std::size_t i, SjisConverter& sjis);
std::string ReadUniverseName(const RecordFile& universe, std::size_t i, SjisConverter& sjis);

// Status lines 1 and 2 of the record a driver screens: the records so far
// and the instrument. Texts that nobody shows are not built.
class RecordStatus {
 public:
  RecordStatus(RunObserver& observer, double record_count);
  // True when line 2 is shown, which needs the record's name.
  bool shows_name() const { return shows_instrument_; }
  // Shows record `i` (from 1); record.name must be converted if shows_name().
  void Show(std::size_t i, const UniverseRecord& record);

 private:
  RunObserver& observer_;
  bool shows_count_, shows_instrument_;
  std::string count_suffix_;  // "/" and the number of records
};

// Returns true iff the rule chain screens the code: a numeric value of 1301 or
// more (as a single).
bool IsScreenedCode(const std::string& code);

// Loads the instrument session.code_text in `time_frame` into session.bars
// and adjusts it for splits: a stock when the code is numeric text, an index
// otherwise. The load starts from what session.bars holds (see LoadStockBars).
// With `read_ahead`, the file's bytes come from there (BarPrefetch).
void LoadInstrument(Session& session, std::int16_t time_frame, Volumes volumes = Volumes::kRead,
                    const ReadAhead* read_ahead = nullptr);

// The bar file that LoadInstrument reads for `code` in `time_frame`, after
// the data path ("m/1/m1301").
std::string InstrumentBarPath(const std::string& code, std::int16_t time_frame);

// The bar files in `time_frames` of each of the universe's screened records
// (IsScreenedCode), in order and after the data path: the files a run may
// read, to be read ahead (BarPrefetch).
std::vector<std::string> BarFilesOfRun(const RecordFile& universe,
                                       std::span<const std::int16_t> time_frames);

// The monthly stage reads no volume, so the monthly bars are loaded without.
constexpr Volumes kMonthlyVolumes = Volumes::kSkip;

// The series that the weekly stage derives from one instrument's weekly bars:
// the smoothed deviation and the signal degree, each computed on first use
// and kept until Reset. Every series starts at zero for each instrument, so
// that no value of an earlier instrument can decide about a later one.
class WeeklyWork {
 public:
  // Forgets the series; call it whenever other weekly bars are loaded.
  void Reset();
  // ScreenSmoothed13 of `weekly`: VolumeWeightedAverage, HighLowDeviation and
  // SmoothDeviation over 13 weeks.
  const SingleSeries& Smoothed(const BarSeries& weekly);
  // The signal degree of `weekly` computed at `evaluation_bar`, or at the
  // later bar of an earlier call since Reset (each bar's degree reads only the
  // bars up to it, so it is the same); with `keep_series` the nine series too
  // (signal_series()).
  const SingleSeries& SignalDegree(const BarSeries& weekly, float evaluation_bar, bool keep_series);
  const SignalSeries& signal_series() const { return signal_series_; }
  const SingleSeries& average13() const { return average13_; }
  const SingleSeries& smoothed13() const { return smoothed13_; }
  const SingleSeries& signal_degree() const { return signal_degree_; }

 private:
  bool smoothed_ready_ = false;
  float degree_bar_ = -1;  // the evaluation bar of signal_degree_; -1 none
  bool series_kept_ = false;
  SingleSeries average13_{};    // ScreenAverage13
  SingleSeries deviation13_{};  // ScreenDeviation13
  SingleSeries smoothed13_{};   // ScreenSmoothed13
  SingleSeries signal_degree_{};
  SignalSeries signal_series_{};
};

// The monthly stage on the monthly bars: at least 4 bars before month_slot,
// and the three months before it each closed above their open.
std::optional<Stage> MonthlyStage(const BarSeries& monthly, float month_slot);

// The weekly stage on the weekly bars: at least 50 bars before week_slot, the
// peak test at w = week_slot, and the degree test at w - 1, with the signal
// degree computed at `evaluation_bar` (WeeklyWork::SignalDegree). Every series
// of the engine at a bar reads only the bars up to it, so any evaluation bar
// from week_slot on gives the same degree at w - 1: a driver screening many
// weeks of one instrument, latest first, computes it once. With `explain` the nine values and
// scores at w - 1 go into `why` too. Sets why.weekly_close (v) when the stage passes.
std::optional<Stage> WeeklyStage(const BarSeries& weekly, float week_slot, float evaluation_bar,
                                 WeeklyWork& work, bool explain, Explanation& why);

// The daily stage on the daily bars: the day has a close, below the weekly
// close `v`.
std::optional<Stage> DailyStage(const BarSeries& daily, float day_slot, float v, Explanation& why);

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

// Screens the universe at the date list entry `request.selected_index`:
// shows the search date, builds the universe, and runs every record through
// the monthly, weekly and daily stages, reporting to `observer` (status lines
// 0-4, the yield point once per record) and, when given, to `explain` and
// `hit_series` (which costs a copy of the weekly bars per daily stage). The
// session must hold the store's data_path and calendar (ReadStartupFiles,
// LoadStartupCalendar). File errors of the loaders and lookups are thrown
// (Error). Those of the universe builder are reported by it: when only
// "KENKUBUN.TBL" could not be written the run screens the universe built;
// otherwise it ends at once with universe_error set.
RunResult RunScreening(Session& session, const RunRequest& request, RunObserver& observer,
                       ExplainSink* explain = nullptr, HitSeriesSink* hit_series = nullptr);

}  // namespace dovar7

#endif  // DOVAR7_RUN_SCREENING_RUN_H_
