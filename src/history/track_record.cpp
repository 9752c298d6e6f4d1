/*
 * Turns the hits of a history run into track-record figures: percent-change paths around a hit
 * day, a same-day baseline of all instruments' changes, bootstrap intervals for mean excess
 * returns that resample whole days, episode numbering that marks each code's first hit of a run as
 * a signal, and summaries by horizon, by year and for simulated shorts. BaselineNeeds runs the
 * episode numbering to tell which days need which offsets. SameDayBaseline is built on the day
 * slots, takes one Add per instrument, then a single Sum, after which Mean and Means read it.
 * FinishHistory repeats the numbering, copies baseline values into the hits and calls
 * MeasureTrackRecord.
 */
#include "history/track_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "history/history_run.h"
#include "util/bar_number.h"

namespace dovar7 {

std::string_view HitViewName(HitView view) { return view == HitView::kSignals ? "signals" : "all"; }

// Returns null for a zero base and for a non-finite change. Example: to 110 from 100 gives 10.
std::optional<double> PercentChange(double to, double from) {
  if (from == 0) return std::nullopt;
  const double change = (to / from - 1) * 100;
  if (!std::isfinite(change)) return std::nullopt;
  return change;
}

// Offset t of the path is day + t - kEventDaysBefore, measured against the day's own adjusted
// close. Offsets on untraded days stay empty, and so does the whole path when the day has no
// close.
EventPath EventPathOf(const BarSeries& bars, int day) {
  EventPath path;
  if (!HasClose(bars, day)) return path;
  const double base = bars.adj_close[static_cast<std::size_t>(day)];
  for (int t = 0; t < kEventOffsets; ++t) {
    const int k = day + t - kEventDaysBefore;
    if (Traded(bars, k)) {
      path[static_cast<std::size_t>(t)] =
          PercentChange(bars.adj_close[static_cast<std::size_t>(k)], base);
    }
  }
  return path;
}

// Each row spans from the earliest day's first offset to the latest day's last. Days at slots 50
// and 60 give a width of 10 + kSummed, starting at slot 50 - kEventDaysBefore. With no day slots
// width_ stays 0, and Add and Sum do nothing.
SameDayBaseline::SameDayBaseline(std::vector<int> day_slots, std::size_t instruments)
    : day_slots_(std::move(day_slots)),
      sums_(day_slots_.size(), std::array<double, kSummed>{}),
      counts_(day_slots_.size(), std::array<double, kSummed>{}) {
  if (day_slots_.empty()) return;
  const auto [earliest, latest] = std::minmax_element(day_slots_.begin(), day_slots_.end());
  first_slot_ = *earliest - kEventDaysBefore;
  width_ = static_cast<std::size_t>(*latest - *earliest) + kSummed;
  closes_.reserve(instruments * width_);
  counted_.reserve(instruments * width_);
}

void SameDayBaseline::Add(const BarSeries& daily) {
  // Rows are appended in the order instruments are added, and slot k of a row sits at index k -
  // first_slot_.
  const std::size_t row = closes_.size();
  closes_.resize(row + width_, 0.0f);
  counted_.resize(row + width_, 0);
  float* closes = closes_.data() + row;
  std::uint8_t* counted = counted_.data() + row;
  // A slot outside 1..300, without a close, or whose close is no finite
  // number keeps 0 and counts 0 times. One past the newest bar or filled in
  // from the bar before (a day without trade) keeps its close, which still
  // serves as the day's own, but counts 0 times too.
  const int from = std::max(1, first_slot_);
  const int to = std::min(kBarCount, first_slot_ + static_cast<int>(width_) - 1);
  for (int k = from; k <= to; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    const float c = daily.adj_close[slot];
    if (daily.raw_close[slot] == 0 || !std::isfinite(c) || c == 0) continue;
    const auto i = static_cast<std::size_t>(k - first_slot_);
    closes[i] = c;
    counted[i] = Traded(daily, k) ? 1 : 0;
  }
}

namespace {

// Two doubles in one register where the machine has them; each operation is
// the one on each of the two, rounded as the single operation is.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

// The pairs of offsets (by their first offset) that hold the horizons.
constexpr std::array<std::size_t, kHorizons.size()> HorizonPairs() {
  std::array<std::size_t, kHorizons.size()> pairs{};
  for (std::size_t h = 0; h < kHorizons.size(); ++h) {
    // The offset is rounded down to even so that the pair starting there holds the horizon's
    // offset: offset 25 gives the pair 24 and 25.
    pairs[h] = static_cast<std::size_t>(kEventDaysBefore + kHorizons[h]) / 2 * 2;
  }
  return pairs;
}

}  // namespace

void SameDayBaseline::Sum(std::span<const BaselineNeed> needs) {
  // Rows follow the Add calls. Sum must come after the last Add, since it frees the rows.
  const std::size_t rows = width_ == 0 ? 0 : closes_.size() / width_;
  constexpr auto kHorizonPairs = HorizonPairs();
  const Pair one = {1, 1}, hundred = {100, 100};
  // Instrument by instrument, so that its row stays at hand for every day;
  // each sum still adds the instruments in the order they were added.
  for (std::size_t r = 0; r < rows; ++r) {
    const float* row_closes = closes_.data() + r * width_;
    const std::uint8_t* row_counted = counted_.data() + r * width_;
    for (std::size_t d = 0; d < day_slots_.size() && d < needs.size(); ++d) {
      if (needs[d] == BaselineNeed::kNone) continue;
      // Offsets t at slots day - 20 + t, which sit at at + t in the row.
      const auto at = static_cast<std::size_t>(day_slots_[d] - kEventDaysBefore - first_slot_);
      const float* closes = row_closes + at;
      const std::uint8_t* counted = row_counted + at;
      // The day's own close is the base, whether or not it was filled in. An instrument without
      // that close adds nothing to the day.
      const double base = closes[kEventDaysBefore];
      if (base == 0) continue;
      double* sums = sums_[d].data();
      double* n = counts_[d].data();
      // Two offsets a step: the division of a pair costs about one of a
      // single value. An uncounted slot adds 0 to the sum and the count.
      const Pair bases = {base, base};
      const auto add_pair = [&](std::size_t t) {
        // Weights are 1 or 0, and a zero weight zeroes the close, the change and the count in that
        // lane.
        const Pair w = {static_cast<double>(counted[t]), static_cast<double>(counted[t + 1])};
        const Pair c = Pair{closes[t], closes[t + 1]} * w;
        Pair sum, count;
        // memcpy moves two doubles between the array and the vector type, whatever the array's
        // alignment, without breaking aliasing rules.
        std::memcpy(&sum, sums + t, sizeof sum);
        std::memcpy(&count, n + t, sizeof count);
        sum += w * ((c / bases - one) * hundred);
        count += w;
        std::memcpy(sums + t, &sum, sizeof sum);
        std::memcpy(n + t, &count, sizeof count);
      };
      if (needs[d] == BaselineNeed::kEveryOffset) {
        // Every pair is summed from offset 0. Days needed only at horizons touch just the pairs
        // that hold them.
        for (std::size_t t = 0; t < kSummed; t += 2) add_pair(t);
      } else {
        for (std::size_t t : kHorizonPairs) add_pair(t);
      }
    }
  }
  // Releases the rows, so a second Sum finds no rows and adds nothing.
  closes_ = {};
  counted_ = {};
}

void SameDayBaseline::Sum() {
  Sum(std::vector<BaselineNeed>(day_slots_.size(), BaselineNeed::kEveryOffset));
}

// t is relative to the day, starting at -kEventDaysBefore. A smaller t wraps to a huge index and
// fails the range check, and an offset with no counted instrument gives null.
std::optional<double> SameDayBaseline::Mean(std::size_t day, int t) const {
  const auto at = static_cast<std::size_t>(t + kEventDaysBefore);
  if (day >= sums_.size() || at >= static_cast<std::size_t>(kEventOffsets) ||
      counts_[day][at] == 0) {
    return std::nullopt;
  }
  return sums_[day][at] / counts_[day][at];
}

std::array<std::optional<double>, kEventOffsets> SameDayBaseline::Means(std::size_t day) const {
  std::array<std::optional<double>, kEventOffsets> means;
  for (int t = 0; t < kEventOffsets; ++t) {
    means[static_cast<std::size_t>(t)] = Mean(day, t - kEventDaysBefore);
  }
  return means;
}

namespace {

// A small generator of fixed output (SplitMix64), so that an interval is the
// same on every machine and with every standard library.
class FixedRandom {
 public:
  explicit FixedRandom(std::uint64_t seed) : state_(seed) {}
  // A whole number in [0, n), n > 0.
  std::size_t Below(std::size_t n) {
    // These are the SplitMix64 steps: advance the state by a fixed increment, then mix its bits.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The high 32 bits scaled to [0, n): no division, and a bias below
    // n / 2^32, which no percentile of a few thousand draws shows.
    return static_cast<std::size_t>(((z >> 32) * static_cast<std::uint64_t>(n)) >> 32);
  }

 private:
  std::uint64_t state_;
};

// A fixed seed, so every run draws the same resamples.
constexpr std::uint64_t kBootstrapSeed = 20261213;

// Resamples added up side by side: each adds its own days in its own order,
// but their additions no longer wait for one another.
constexpr std::size_t kResamplesTogether = 4;
// Resamples are taken in groups of kResamplesTogether, so their total must divide evenly by it.
static_assert(static_cast<std::size_t>(kBootstrapResamples) % kResamplesTogether == 0);

}  // namespace

std::span<const std::uint32_t> BootstrapDraws::For(std::size_t days) {
  // Draws are remade only when the day count changes, and the fixed seed gives the same draws for
  // the same count, so reuse across calls changes no result. Row r's draws start at r * days. The
  // returned span holds until a call with another count resizes the array.
  if (days != days_) {
    days_ = days;
    drawn_.resize(static_cast<std::size_t>(kBootstrapResamples) * days);
    FixedRandom random(kBootstrapSeed);
    for (std::uint32_t& day : drawn_) day = static_cast<std::uint32_t>(random.Below(days));
  }
  return drawn_;
}

std::optional<MeanInterval> DayBootstrapMean(std::span<const DayValue> values) {
  // Each call makes a fresh set of draws. Callers computing many intervals pass a shared set to
  // skip redrawing.
  BootstrapDraws draws;
  return DayBootstrapMean(values, draws);
}

std::optional<MeanInterval> DayBootstrapMean(std::span<const DayValue> values,
                                             BootstrapDraws& draws) {
  if (values.empty()) return std::nullopt;
  // The sum and count of each day that has values, in day order.
  std::map<std::size_t, std::pair<double, int>> by_day;
  double sum = 0;
  for (const DayValue& v : values) {
    auto& [day_sum, day_count] = by_day[v.day];
    day_sum += v.value;
    ++day_count;
    sum += v.value;
  }
  std::vector<std::pair<double, int>> days;
  days.reserve(by_day.size());
  for (const auto& [day, totals] : by_day) days.push_back(totals);

  MeanInterval interval;
  interval.count = static_cast<int>(values.size());
  // The point mean is over values, not days, so a day with many values weighs more.
  interval.mean = sum / static_cast<double>(values.size());
  std::vector<double> means(kBootstrapResamples);
  const std::size_t n = days.size();
  const std::span<const std::uint32_t> drawn = draws.For(n);
  for (std::size_t r = 0; r < means.size(); r += kResamplesTogether) {
    std::array<double, kResamplesTogether> resample_sum{};
    std::array<int, kResamplesTogether> resample_count{};
    // Resample r + k draws n days with replacement and adds up their sums and counts. Its mean,
    // total over count, weighs days by their values just as the point mean does. Every day holds
    // at least one value, so no count is 0.
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t k = 0; k < kResamplesTogether; ++k) {
        const auto& [day_sum, day_count] = days[drawn[(r + k) * n + i]];
        resample_sum[k] += day_sum;
        resample_count[k] += day_count;
      }
    }
    for (std::size_t k = 0; k < kResamplesTogether; ++k) {
      means[r + k] = resample_sum[k] / resample_count[k];
    }
  }
  std::sort(means.begin(), means.end());
  // These are the 2.5th and 97.5th percentiles of the sorted means: with 2000 resamples, indices
  // 50 and 1949.
  interval.low = means[static_cast<std::size_t>(kBootstrapResamples * 25 / 1000)];
  interval.high = means[static_cast<std::size_t>(kBootstrapResamples * 975 / 1000 - 1)];
  return interval;
}

std::vector<int> NumberEpisodes(std::span<const std::string> codes, std::span<const int> day_slots,
                                int gap, std::vector<bool>& is_signal) {
  // Hits are taken in the given order, and episodes are numbered from 1 by first appearance.
  std::vector<int> episode(codes.size(), 0);
  is_signal.assign(codes.size(), false);
  // The previous hit of each code: its day slot and episode.
  std::map<std::string, std::pair<int, int>> previous;
  int episodes = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const auto at = previous.find(codes[i]);
    // The gap is measured from the code's latest hit, not from its episode's first. With gap 5,
    // hits of one code on slots 10, 13 and 17 share an episode, and one on 23 starts the next.
    // Only the hit that opens an episode is a signal.
    if (at != previous.end() && day_slots[i] - at->second.first < gap) {
      episode[i] = at->second.second;
    } else {
      episode[i] = ++episodes;
      is_signal[i] = true;
    }
    previous[codes[i]] = {day_slots[i], episode[i]};
  }
  return episode;
}

namespace {

std::optional<double> Mean(const std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// Takes a copy to sort, leaving the caller's order intact.
std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return values[mid];
  return (values[mid - 1] + values[mid]) / 2;
}

// The returns at each horizon of the hits for which `counts(hit)` is true.
template <typename Counts>
std::array<HorizonSummary, kHorizons.size()> SummarizeHits(const HistoryResult& result,
                                                           Counts counts) {
  std::array<HorizonSummary, kHorizons.size()> summaries;
  // One set of draws serves all horizons and is redrawn only when the number of days changes.
  BootstrapDraws draws;
  for (std::size_t h = 0; h < kHorizons.size(); ++h) {
    std::vector<double> returns, bases;
    std::vector<DayValue> excess_base, excess_index;
    int fell = 0;
    for (const HistoryHit& hit : result.hits) {
      if (!counts(hit)) continue;
      // Hits with no return at this horizon count nowhere, not even for the baseline or index
      // excess.
      if (!hit.ret[h]) continue;
      returns.push_back(*hit.ret[h]);
      if (*hit.ret[h] < 0) ++fell;
      // Excess over the baseline needs the hit's base, and excess over the index needs its index
      // return; each keeps its own count.
      if (hit.base[h]) {
        bases.push_back(*hit.base[h]);
        excess_base.push_back({hit.day, *hit.ret[h] - *hit.base[h]});
      }
      if (hit.index_ret[h]) excess_index.push_back({hit.day, *hit.ret[h] - *hit.index_ret[h]});
    }
    HorizonSummary& s = summaries[h];
    s.horizon = kHorizons[h];
    s.count = static_cast<int>(returns.size());
    s.mean = Mean(returns);
    s.median = Median(returns);
    if (!returns.empty()) s.fell_percent = 100.0 * fell / static_cast<double>(returns.size());
    s.base_count = static_cast<int>(bases.size());
    s.mean_base = Mean(bases);
    s.excess_base = DayBootstrapMean(excess_base, draws);
    s.excess_count = static_cast<int>(excess_index.size());
    s.excess_index = DayBootstrapMean(excess_index, draws);
    // mean_excess is the point mean of the index excess, empty when no hit has an index return.
    if (s.excess_index) s.mean_excess = s.excess_index->mean;
  }
  return summaries;
}

// Example: 20240315 gives 2024.
int YearOf(std::int32_t yyyymmdd) { return yyyymmdd / 10000; }

}  // namespace

std::array<HorizonSummary, kHorizons.size()> SummarizeHorizons(const HistoryResult& result,
                                                               HitView view) {
  // kAll counts every hit, and any other view counts signals only.
  return SummarizeHits(
      result, [view](const HistoryHit& hit) { return view == HitView::kAll || hit.is_signal; });
}

std::vector<YearSummary> SummarizeYears(const HistoryResult& result, const ShortRecord& shorts) {
  std::vector<YearSummary> years;
  for (std::size_t d = 0; d < result.days.size(); ++d) {
    const int year = YearOf(result.days[d].search_date);
    // Years stay sorted, because a new year is inserted before the first later one.
    auto at = std::find_if(years.begin(), years.end(),
                           [year](const YearSummary& y) { return y.year == year; });
    if (at == years.end()) {
      at = years.emplace(std::upper_bound(years.begin(), years.end(), year,
                                          [](int y, const YearSummary& s) { return y < s.year; }));
      at->year = year;
    }
    ++at->days;
    // A day counts as warm-up only with a warm_up entry that is not 0.
    if (d < result.warm_up.size() && result.warm_up[d] != 0) ++at->warm_up_days;
  }
  const auto year_of_hit = [&result](const HistoryHit& hit) {
    return YearOf(result.days[hit.day].search_date);
  };
  for (YearSummary& y : years) {
    for (const HistoryHit& hit : result.hits) {
      if (year_of_hit(hit) != y.year) continue;
      ++y.hits;
      if (hit.is_signal) ++y.signals;
    }
    // Horizon figures per year use signals only, while hits counts every hit.
    y.horizons = SummarizeHits(
        result, [&](const HistoryHit& hit) { return hit.is_signal && year_of_hit(hit) == y.year; });
    std::vector<Trade> trades;
    for (std::size_t i = 0; i < shorts.trades.size(); ++i) {
      // shorts.hits[i] is the index in result.hits of trade i, so each trade falls in its signal's
      // year.
      if (year_of_hit(result.hits[shorts.hits[i]]) == y.year) trades.push_back(shorts.trades[i]);
    }
    y.shorts = SummarizeTrades(trades);
  }
  return years;
}

EventStudy StudyEvents(const HistoryResult& result) {
  EventStudy events;
  BootstrapDraws draws;
  for (std::size_t t = 0; t < static_cast<std::size_t>(kEventOffsets); ++t) {
    std::vector<DayValue> excess;
    for (const HistoryHit& hit : result.hits) {
      // Only signals whose day has a baseline row are used. An offset counts only when both the
      // path change and the baseline are present.
      if (!hit.is_signal || hit.day >= result.baseline.size()) continue;
      const std::optional<double>& base = result.baseline[hit.day][t];
      if (!hit.path) continue;
      const std::optional<double>& change = (*hit.path)[t];
      if (change && base) excess.push_back({hit.day, *change - *base});
    }
    // Excess over the same-day baseline is resampled by day, as the horizons are.
    events[t] = DayBootstrapMean(excess, draws);
  }
  return events;
}

TrackRecord MeasureTrackRecord(const HistoryResult& result) {
  TrackRecord track;
  track.signals = SummarizeHorizons(result, HitView::kSignals);
  track.all = SummarizeHorizons(result, HitView::kAll);
  track.events = StudyEvents(result);
  // Shorts come before years, since the year summaries split them by year.
  track.shorts = RecordShorts(result);
  track.years = SummarizeYears(result, track.shorts);
  return track;
}

ShortRecord RecordShorts(const HistoryResult& result) {
  ShortRecord record;
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    // Only signals are traded, and record.hits keeps each trade's hit index beside it.
    if (!result.hits[i].is_signal) continue;
    record.hits.push_back(i);
    record.trades.push_back(result.hits[i].trade);
  }
  const int first_slot =
      result.days.empty() ? 1 : static_cast<int>(std::lround(result.days.front().day_slot));
  record.summary = SummarizeTrades(record.trades);

  // The book runs from the first day to the last day any trade holds.
  std::vector<std::string> codes;
  int last_slot = result.days.empty() ? 0 : SlotIndex(result.days.back().day_slot);
  for (std::size_t i = 0; i < record.trades.size(); ++i) {
    codes.push_back(result.hits[record.hits[i]].hit.code);
    const Trade& trade = record.trades[i];
    // The book then runs to the last day any trade covers, open trades included.
    if (!trade.days.empty()) last_slot = std::max(last_slot, trade.days.back().slot);
  }
  last_slot = std::min(last_slot, static_cast<int>(result.slot_dates.size()));
  std::vector<std::uint8_t> warm_up(result.slot_dates.size(), 0);
  for (std::size_t d = 0; d < result.days.size() && d < result.warm_up.size(); ++d) {
    const int slot = SlotIndex(result.days[d].day_slot);
    if (slot >= 1 && slot <= static_cast<int>(warm_up.size())) {
      // Slots count from 1, so slot s is stored at s - 1. Slots outside 1 to the number of dated
      // slots are skipped.
      warm_up[static_cast<std::size_t>(slot - 1)] = result.warm_up[d];
    }
  }
  BookInput input;
  input.trades = record.trades;
  input.codes = codes;
  input.first_slot = first_slot;
  input.last_slot = last_slot;
  input.slot_dates = result.slot_dates;
  input.index_closes = result.index_closes;
  input.warm_up = warm_up;
  record.book = RunShortBook(input, result.short_settings, result.book_settings, result.charges);
  return record;
}

namespace {

// NumberEpisodes of result.hits, dated by the day_slot of their day.
std::vector<int> EpisodesOf(const HistoryResult& result, std::vector<bool>& signals) {
  std::vector<std::string> codes;
  std::vector<int> day_slots;
  for (const HistoryHit& hit : result.hits) {
    codes.push_back(hit.hit.code);
    // Hits are dated by the day slot of their search day, not by their position in result.days.
    day_slots.push_back(SlotIndex(result.days[hit.day].day_slot));
  }
  return NumberEpisodes(codes, day_slots, result.episode_gap, signals);
}

}  // namespace

std::vector<BaselineNeed> BaselineNeeds(const HistoryResult& result) {
  std::vector<bool> signals;
  // Only the signal flags are used here.
  EpisodesOf(result, signals);
  std::vector<BaselineNeed> needs(result.days.size(), BaselineNeed::kNone);
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    BaselineNeed& need = needs[result.hits[i].day];
    // With several hits on one day, std::max keeps whichever need comes later in BaselineNeed's
    // declaration.
    need = std::max(need, signals[i] ? BaselineNeed::kEveryOffset : BaselineNeed::kAtHorizons);
  }
  return needs;
}

void FinishHistory(HistoryResult& result) {
  std::vector<bool> signals;
  // Expects result.baseline to hold a row for every hit's day. Episodes are recomputed as in
  // BaselineNeeds, so the flags match for the same hits.
  const std::vector<int> episodes = EpisodesOf(result, signals);
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    HistoryHit& hit = result.hits[i];
    hit.episode = episodes[i];
    hit.is_signal = signals[i];
    // Adds to signal_count as it stands.
    if (hit.is_signal) ++result.signal_count;
    for (std::size_t h = 0; h < kHorizons.size(); ++h) {
      // kEventDaysBefore is the hit day's own offset, so this picks the horizon's offset in the
      // day's baseline row.
      hit.base[h] =
          result.baseline[hit.day][static_cast<std::size_t>(kEventDaysBefore + kHorizons[h])];
    }
  }
  // Runs last, once every hit has its episode, signal flag and bases.
  result.track = MeasureTrackRecord(result);
}

}  // namespace dovar7
