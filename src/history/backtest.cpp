#include "history/backtest.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <utility>

#include "history/history_files.h"
#include "run/calendar.h"
#include "run/run_universe.h"
#include "run/screening_run.h"
#include "run/startup.h"
#include "util/bar_number.h"
#include "util/civil_date.h"
#include "util/error.h"

namespace dovar7 {
namespace {

// Keeps what the weekly stage found for each hit of a day's run.
class DegreeSink : public HitSeriesSink {
 public:
  void Collect(const Hit&, const Explanation& why, const HitSeries&) override {
    found_.emplace_back(*why.signal_degree, (*why.smoothed)[2]);
  }
  bool KeepsSeries() const override { return false; }
  // The signal degree and S(w-1) of each hit, in the order found.
  std::vector<std::pair<float, float>>& found() { return found_; }

 private:
  std::vector<std::pair<float, float>> found_;
};

// Passes a day's run on to the backtest's observer, but for the universe's
// progress (the day's progress is the backtest's own).
class DayObserver : public RunObserver {
 public:
  explicit DayObserver(RunObserver& observer) : observer_(observer) {}
  void ShowStatus(StatusLine line, std::string_view text) override {
    if (line == StatusLine::kLatestHit) observer_.ShowStatus(line, text);
  }
  bool ShowsStatus(StatusLine line) const override {
    return line == StatusLine::kLatestHit && observer_.ShowsStatus(line);
  }
  void ShowMessage(std::string_view title, std::string_view text) override {
    observer_.ShowMessage(title, text);
  }
  bool Yield() override { return observer_.Yield(); }

 private:
  RunObserver& observer_;
};

// Shows nothing: the measuring loads of a day.
class QuietObserver : public RunObserver {
 public:
  void ShowStatus(StatusLine, std::string_view) override {}
  bool ShowsStatus(StatusLine) const override { return false; }
  void ShowMessage(std::string_view, std::string_view) override {}
  bool Yield() override { return true; }
};

// A day screened whose hits wait for the days that measure them.
struct WaitingDay {
  std::size_t day = 0;   // into the result's days
  std::size_t date = 0;  // into the timeline's days
  std::vector<HistoryHit> hits;
};

// The daily slot of `date` in the store's calendar; 0 when it has none.
int SlotOfDate(const CalendarTables& calendar, std::int32_t date) {
  for (int k = 1; k <= kBarCount; ++k) {
    if (calendar.day_date[static_cast<std::size_t>(k)] == date) return k;
  }
  return 0;
}

// The store of the timeline's current day, opened as a run opens it: its
// calendar loaded.
void OpenDay(StoreTimeline& timeline, Session& session, Session& day) {
  day.data_path = session.data_path;
  day.files = &timeline;
  day.bars = {};
  day.store_names.Clear();
  LoadStartupCalendar(day);
}

// Loads the daily bars of `code` in `load` as a load of their file on its
// own gives them.
void LoadDaily(Session& load, const std::string& code) {
  SetInstrument(load, code);
  load.bars.last_bar = 0;
  LoadInstrument(load, kDaily);
}

}  // namespace

int BacktestLookahead(const ShortSettings& settings) {
  return std::max(
      {kHorizons.back(), kMaxRiseDays, kEventDaysAfter, kHistoryDaysAfter, settings.hold});
}

HistoryResult RunBacktest(StoreTimeline& timeline, Session& session, const BacktestRequest& request,
                          BacktestObserver& observer) {
  HistoryResult result;
  result.point_in_time = true;
  result.episode_gap = request.episode_gap;
  result.short_settings = request.short_settings;
  const std::vector<std::int32_t>& dates = timeline.days();
  const std::size_t first = request.first_day, last = request.last_day;
  assert(first <= last && last < dates.size());
  const auto lookahead = static_cast<std::size_t>(BacktestLookahead(request.short_settings));
  // The days a slot of the result counts.
  const std::size_t numbered = first - std::min<std::size_t>(first, kHistoryDaysBefore);
  const std::size_t end = std::min(last + lookahead, dates.size() - 1);
  result.slot_dates.assign(dates.begin() + static_cast<std::ptrdiff_t>(numbered),
                           dates.begin() + static_cast<std::ptrdiff_t>(end + 1));
  result.index_closes.assign(result.slot_dates.size(), std::nullopt);
  const auto slot_of = [numbered](std::size_t date) {
    return static_cast<int>(date - numbered) + 1;
  };

  Session day;   // the store of the current day
  Session load;  // an instrument's daily bars there
  load.data_path = session.data_path;
  load.files = &timeline;
  DayObserver day_observer(observer);
  QuietObserver quiet;
  std::deque<WaitingDay> waiting;
  std::vector<int> hit_slots;  // of result.hits

  // Measures the hits of `w` and its baseline on the current day's store.
  const auto measure = [&](WaitingDay& w) {
    const CalendarTables& calendar = day.calendar;
    const int slot = SlotOfDate(calendar, dates[w.date]);
    const int shift = slot_of(w.date) - slot;  // from this store's slots to the result's
    Session index;
    index.data_path = session.data_path;
    index.files = &timeline;
    LoadDaily(index, "1001");
    const CloseSeries index_closes =
        DailyCloses(index.bars, std::max(1, slot - kHistoryDaysBefore), kBarCount);
    for (std::size_t k = 0; k < index_closes.size(); ++k) {
      const int at = std::max(1, slot - kHistoryDaysBefore) + static_cast<int>(k) + shift;
      if (at >= 1 && at <= static_cast<int>(result.index_closes.size()) &&
          !result.index_closes[static_cast<std::size_t>(at - 1)]) {
        result.index_closes[static_cast<std::size_t>(at - 1)] = index_closes[k];
      }
    }
    for (HistoryHit& hit : w.hits) {
      LoadDaily(load, hit.hit.code);
      MeasureWhatFollowed(load.bars, index.bars, calendar, slot, request.short_settings, hit);
      hit.closes_from += shift;
      Trade& trade = hit.trade;
      trade.signal_slot += shift;
      if (trade.entry_slot != 0) trade.entry_slot += shift;
      if (trade.exit_slot != 0) trade.exit_slot += shift;
    }
    // The same-day baseline of the day, over the universe of this one.
    SameDayBaseline baseline({slot});
    std::optional<Error> error;
    const RecordFile universe =
        LoadRunUniverse(session.data_path, request.universe, quiet, error, &timeline);
    if (error) throw *error;
    SjisConverter sjis;
    for (std::size_t i = 1; i <= universe.record_count(); ++i) {
      const std::string code = ReadUniverseCode(universe, i, sjis);
      if (!IsScreenedCode(code)) continue;
      LoadDaily(load, code);
      baseline.Add(load.bars);
    }
    auto& means = result.baseline.emplace_back();
    for (int t = 0; t < kEventOffsets; ++t) {
      means[static_cast<std::size_t>(t)] = baseline.Mean(0, t - kEventDaysBefore);
    }
    for (HistoryHit& hit : w.hits) {
      for (std::size_t h = 0; h < kHorizons.size(); ++h) {
        hit.base[h] = means[static_cast<std::size_t>(kEventDaysBefore + kHorizons[h])];
      }
      hit_slots.push_back(slot_of(w.date));
      result.days[hit.day].hits.push_back(hit.hit);
      result.hits.push_back(std::move(hit));
    }
  };

  for (std::size_t d = 0; d <= end; ++d) {
    const bool screened = d >= first && d <= last;
    const bool measures = !waiting.empty() && (waiting.front().date + lookahead <= d || d == end);
    if (!screened && !measures) {
      timeline.PassTo(d);
      // The years before the range pass in seconds, but Ctrl-C need not wait.
      if (d % 64 == 0 && !observer.Yield()) {
        result.stopped = true;
        return result;
      }
      continue;
    }
    timeline.MoveTo(d);
    OpenDay(timeline, session, day);
    if (screened) {
      RunRequest run;
      run.selected_index = SlotOfDate(day.calendar, dates[d]) - 1;
      assert(run.selected_index >= 0);  // the day's store ends on the day
      run.universe = request.universe;
      day.full_names.swap(session.full_names);
      DegreeSink degrees;
      RunResult ran;
      try {
        ran = RunScreening(day, run, day_observer, nullptr, &degrees);
      } catch (...) {
        day.full_names.swap(session.full_names);
        throw;
      }
      day.full_names.swap(session.full_names);
      if (ran.stopped) {
        result.stopped = true;
        return result;
      }
      if (ran.universe_error) {
        result.universe_error = std::move(ran.universe_error);
        return result;
      }
      WaitingDay& w = waiting.emplace_back();
      w.day = result.days.size();
      w.date = d;
      for (std::size_t h = 0; h < ran.hits.size(); ++h) {
        HistoryHit& hit = w.hits.emplace_back();
        hit.day = w.day;
        hit.hit = ran.hits[h];
        std::tie(hit.signal_degree, hit.smoothed) = degrees.found()[h];
      }
      result.record_count = std::max(result.record_count, ran.record_count);
      ran.day_slot = static_cast<float>(slot_of(d));
      ran.hits.clear();  // put back as they are measured, with the others of the day
      result.days.push_back(std::move(ran));
      observer.ShowDay(d - first + 1, last - first + 1, dates[d]);
    }
    while (!waiting.empty() && (waiting.front().date + lookahead <= d || d == end)) {
      measure(waiting.front());
      waiting.pop_front();
    }
  }

  // Episodes and the track record, as a history numbers them.
  std::vector<std::string> codes;
  for (const HistoryHit& hit : result.hits) codes.push_back(hit.hit.code);
  std::vector<bool> signals;
  const std::vector<int> episodes = NumberEpisodes(codes, hit_slots, request.episode_gap, signals);
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    result.hits[i].episode = episodes[i];
    result.hits[i].first = signals[i];
    if (signals[i]) ++result.signal_count;
  }
  result.track = MeasureTrackRecord(result);
  return result;
}

}  // namespace dovar7
