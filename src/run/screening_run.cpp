#include "run/screening_run.h"

#include "run/status_lines.h"
#include "util/bar_number.h"
#include "util/number_text.h"

namespace dovar7 {

RunResult RunScreening(Session& session, const RunRequest& request, RunObserver& observer,
                       ExplainSink* explain, HitSeriesSink* hit_series) {
  RunResult result;
  const CalendarTables& calendar = session.calendar;
  ChainDay day{SlotsOfDay(calendar, request.selected_index), session.bars.last_bar, {}};
  std::string line0 =
      "  検索日付：" + FormatShortDate(calendar.day_date_short[SlotIndex(day.at.day_slot)]);
  observer.ShowStatus(StatusLine::kSearchDate, line0);
  result.day_slot = day.at.day_slot;
  line0 += "  ﾎﾟｲﾝﾄ" + NumberText(result.day_slot);
  observer.ShowStatus(StatusLine::kSearchDate, line0);
  result.week_slot = day.at.week_slot;
  result.month_slot = day.at.month_slot;
  result.search_date = day.at.search_date;

  RunUniverse universe(session, request.universe, observer);
  if (universe.error()) {
    result.universe_error = std::move(universe.error());
    return result;
  }
  result.record_count = universe.count();

  constexpr std::int16_t kReadAhead[] = {kMonthly};
  // A store in memory needs no reading ahead.
  BarPrefetch read_ahead(session.data_path, session.files != nullptr
                                                ? std::vector<std::string>()
                                                : BarFilesOfRun(universe.records(), kReadAhead));
  const bool keeps_series =
      explain != nullptr || (hit_series != nullptr && hit_series->KeepsSeries());
  RuleChain chain(session, read_ahead, kReadAhead, {.explanation = keeps_series}, request.rules);
  // One for the whole run: an index without a line keeps the last text.
  IndexEntryFields index_fields;
  MarketListing listing(session.data_path, session.files);
  // Texts that nobody shows are not built.
  const bool shows_hits = observer.ShowsStatus(StatusLine::kHitCount);
  const bool shows_hit = observer.ShowsStatus(StatusLine::kLatestHit);
  UniverseRecord record;
  for (std::size_t i = 1; static_cast<double>(i) <= universe.count(); ++i) {
    // The name of a record is converted only where it is shown or kept.
    if (!universe.Start(i, keeps_series, record)) {
      result.stopped = true;
      return result;
    }
    SetInstrument(session, record.code);
    bool hit = false;
    chain.Walk(std::span(&day, 1), [&](const BarSeries&, std::size_t) { hit = true; });
    Explanation& why = day.why;
    why.record = static_cast<int>(i);
    why.code = record.code;
    why.name = record.name;
    why.full_name = FullName(session, record.code);
    if (hit) {
      universe.ReadName(record);
      result.hits.push_back(
          MakeHit(record, HitMarket(session.data_path, record.code, index_fields, listing),
                  session.bars, result.day_slot));
      result.hits.back().full_name = why.full_name;
      if (shows_hits) {
        observer.ShowStatus(StatusLine::kHitCount,
                            HitCountText(static_cast<double>(result.hits.size())));
      }
      if (shows_hit) {
        observer.ShowStatus(StatusLine::kLatestHit, "合格銘柄" + record.code + " " + record.name);
      }
      if (hit_series != nullptr) {
        const WeeklyWork& work = chain.work();
        hit_series->Collect(result.hits.back(), why,
                            {chain.monthly(), chain.weekly(), work.average13(), work.smoothed13(),
                             work.signal_degree(), session.bars});
      }
    }
    if (explain != nullptr) explain->Explain(why);
  }
  return result;
}

}  // namespace dovar7
