#include "run/screening_run.h"

#include <cassert>

#include "run/status_lines.h"
#include "util/bar_number.h"
#include "util/number_text.h"

namespace dovar7 {
namespace {

// Called for each hit with its variant, after the hit was added to that
// variant's result; `chain` holds the series it was screened on.
using ChainHitCallback = std::function<void(std::size_t variant, const Hit& hit,
                                            const Explanation& why, const RuleChain& chain)>;

// The screening of RunScreening for each of `variants` at once; `explain`
// and kept series only with one variant.
std::vector<RunResult> Screen(Session& session, const RunRequest& request,
                              std::span<const RuleParameters> variants, RunObserver& observer,
                              ExplainSink* explain, bool keeps_series,
                              const ChainHitCallback& on_hit) {
  assert(!variants.empty());
  assert(variants.size() == 1 || (explain == nullptr && !keeps_series));
  RunResult result;
  const CalendarTables& calendar = session.calendar;
  const RunSlots at = SlotsOfDay(calendar, request.selected_index);
  // One day per variant, each carrying its own newest bar from record to
  // record as a run of its own would.
  std::vector<ChainDay> days;
  for (const RuleParameters& rules : variants) {
    days.push_back(ChainDay{at, session.bars.last_bar, {}, &rules});
  }
  std::string line0 =
      "  検索日付：" + FormatShortDate(calendar.day_date_short[SlotIndex(at.day_slot)]);
  observer.ShowStatus(StatusLine::kSearchDate, line0);
  result.day_slot = at.day_slot;
  line0 += "  ﾎﾟｲﾝﾄ" + NumberText(result.day_slot);
  observer.ShowStatus(StatusLine::kSearchDate, line0);
  result.week_slot = at.week_slot;
  result.month_slot = at.month_slot;
  result.search_date = at.search_date;

  std::vector<RunResult> results;
  RunUniverse universe(session, request.universe, observer);
  if (universe.error()) {
    result.universe_error = std::move(universe.error());
    results.assign(variants.size(), result);
    return results;
  }
  result.record_count = universe.count();
  results.assign(variants.size(), result);

  constexpr std::int16_t kReadAhead[] = {kMonthly};
  // A store in memory needs no reading ahead.
  BarPrefetch read_ahead(session.data_path, session.files != nullptr
                                                ? std::vector<std::string>()
                                                : BarFilesOfRun(universe.records(), kReadAhead));
  RuleChain chain(session, read_ahead, kReadAhead, {.explanation = keeps_series}, variants[0]);
  // One for each variant's whole run: an index without a line keeps the text
  // of that run's previous index hit.
  std::vector<IndexEntryFields> index_fields(variants.size());
  MarketListing listing(session.data_path, session.files);
  // Texts that nobody shows are not built.
  const bool shows_hits = observer.ShowsStatus(StatusLine::kHitCount);
  const bool shows_hit = observer.ShowsStatus(StatusLine::kLatestHit);
  UniverseRecord record;
  for (std::size_t i = 1; static_cast<double>(i) <= universe.count(); ++i) {
    // The name of a record is converted only where it is shown or kept.
    if (!universe.Start(i, keeps_series, record)) {
      for (RunResult& r : results) r.stopped = true;
      return results;
    }
    SetInstrument(session, record.code);
    const std::string full_name = FullName(session, record.code);
    bool named = false;
    chain.Walk(days, [&](const BarSeries& daily, std::size_t v) {
      HitFacts facts = FactsOfHit(session, record.code, daily, SlotIndex(result.day_slot));
      if (const std::optional<FilterReason> reason = LeftOutBy(request.filter, facts)) {
        days[v].why.stage = Stage::kFiltered;
        ++results[v].left_out;
        if (*reason == FilterReason::kUnknownBorrowability) {
          ++results[v].left_out_unknown_borrowability;
        }
        return;
      }
      if (!named) {
        universe.ReadName(record);
        named = true;
      }
      Explanation& why = days[v].why;
      why.record = static_cast<int>(i);
      why.code = record.code;
      why.name = record.name;
      why.full_name = full_name;
      std::vector<Hit>& hits = results[v].hits;
      hits.push_back(MakeHit(record,
                             HitMarket(session.data_path, record.code, index_fields[v], listing),
                             daily, result.day_slot));
      hits.back().full_name = full_name;
      hits.back().facts = std::move(facts);
      if (v == 0 && shows_hits) {
        observer.ShowStatus(StatusLine::kHitCount, HitCountText(static_cast<double>(hits.size())));
      }
      if (v == 0 && shows_hit) {
        observer.ShowStatus(StatusLine::kLatestHit, "合格銘柄" + record.code + " " + record.name);
      }
      if (on_hit) on_hit(v, hits.back(), why, chain);
    });
    if (explain != nullptr) {
      Explanation& why = days[0].why;
      why.record = static_cast<int>(i);
      why.code = record.code;
      why.name = record.name;
      why.full_name = full_name;
      // The daily bars of the load are this instrument's once it reached the
      // daily stage.
      why.facts = why.stage >= Stage::kDaily
                      ? FactsOfHit(session, record.code, session.bars, SlotIndex(result.day_slot))
                      : ArchivedFacts(session, record.code);
      explain->Explain(why);
    }
  }
  return results;
}

}  // namespace

RunResult RunScreening(Session& session, const RunRequest& request, RunObserver& observer,
                       ExplainSink* explain, HitSeriesSink* hit_series) {
  const bool keeps_series =
      explain != nullptr || (hit_series != nullptr && hit_series->KeepsSeries());
  ChainHitCallback on_hit;
  if (hit_series != nullptr) {
    on_hit = [&](std::size_t, const Hit& hit, const Explanation& why, const RuleChain& chain) {
      const WeeklyWork& work = chain.work();
      hit_series->Collect(hit, why,
                          {chain.monthly(), chain.weekly(), work.average13(), work.smoothed13(),
                           work.signal_degree(), session.bars});
    };
  }
  return std::move(Screen(session, request, std::span(&request.rules, 1), observer, explain,
                          keeps_series, on_hit)
                       .front());
}

std::vector<RunResult> RunScreeningVariants(Session& session, const RunRequest& request,
                                            std::span<const RuleParameters> variants,
                                            RunObserver& observer,
                                            const VariantHitCallback& on_hit) {
  ChainHitCallback chain_hit;
  if (on_hit) {
    chain_hit = [&](std::size_t v, const Hit& hit, const Explanation& why, const RuleChain&) {
      on_hit(v, hit, why);
    };
  }
  return Screen(session, request, variants, observer, nullptr, false, chain_hit);
}

}  // namespace dovar7
