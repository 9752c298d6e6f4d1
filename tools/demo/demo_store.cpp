/*
 * Writes the demo store into a staging folder. It lays out the market, writes the calendars, the
 * bars of every instrument and the lists and tables. It then screens the planted rallies and
 * re-simulates any the screen misses, rewriting only their bar files. Only then does it commit the
 * folder into place.
 */
#include "demo/demo_store.h"

#include <algorithm>

#include "demo/hit_check.h"
#include "store/store_layout.h"
#include "storegen/staging_folder.h"
#include "storegen/store_writer.h"

namespace dovar7::tools {
namespace {

// Rounds of screening the planted rallies and reshaping those not found.
constexpr int kRallyRounds = 40;

}  // namespace

DemoSummary WriteDemoStore(const std::filesystem::path& dir, const DemoOptions& options,
                           Progress& progress) {
  const DemoMarket market = MakeDemoMarket(options);
  StagingFolder staging(dir);
  const std::filesystem::path store = staging.path() / "store";
  WriteStoreBase(store);
  WriteCalendarFiles(store, market.calendar);

  DemoSummary summary;
  // Leaves out the index at instruments[0].
  summary.instruments = static_cast<int>(market.instruments.size()) - 1;
  summary.newest_date = market.calendar.trading_days[market.calendar.newest_day];
  std::vector<Listing> listings;
  std::vector<const DemoInstrument*> rallies;
  for (std::size_t i = 0; i < market.instruments.size(); ++i) {
    const DemoInstrument& instrument = market.instruments[i];
    progress.Update("writing bar files", i + 1, market.instruments.size());
    WriteBarFiles(store, instrument.listing.code, market.calendar,
                  SimulateDays(market, instrument, 0));
    listings.push_back(instrument.listing);
    if (instrument.kind == DemoKind::kRally) {
      // market is const and never resized after this point, so these pointers stay valid through
      // the checking rounds.
      rallies.push_back(&instrument);
      summary.rallies.push_back(instrument.listing.code);
    }
  }
  WriteMasterLists(store, listings);
  WriteFile(store / "GYOSEKI.DAT", ListingTableBytes(listings));
  for (const CodeTable& table : DemoCodeTables(market)) {
    WriteFile(store / table.file_name, CodeTableText(table.codes));
  }
  WriteFile(store / "INDEXA.csv", SjisText(DemoIndexListText()));
  WriteFile(store / "Myfund1.txt", SjisText(DemoUserListText(market)));
  // The pages of a run on this store say that its market is simulated.
  WriteFile(store / kSimulatedMarketMark,
            "This store's market is simulated by dovar7-mkstore, with rallies planted for the "
            "screen to find: its figures say how the program works, not how the screen "
            "would have fared.\n");
  WriteFile(staging.path() / "driver", DriverText("store"));

  // Screen the rallies and give each one the screen misses another shape.
  const std::string data_path = store.string() + "/";
  std::vector<int> variant(rallies.size(), 0);
  // Each round screens every rally on the newest day. Each one missed gets its next variant, so
  // its plan is drawn afresh, and its bars are rewritten before the next round. The loop stops
  // once all are found or after round 40. rally_hits holds the last screening's result.
  for (int round = 1;; ++round) {
    progress.Update("checking planted rallies", static_cast<std::size_t>(round), kRallyRounds);
    summary.rally_hits = ScreenHitsOnNewestDay(data_path, summary.rallies);
    if (summary.rally_hits.size() == rallies.size() || round == kRallyRounds) break;
    for (std::size_t r = 0; r < rallies.size(); ++r) {
      const int code = rallies[r]->listing.code;
      if (std::find(summary.rally_hits.begin(), summary.rally_hits.end(), code) !=
          summary.rally_hits.end()) {
        continue;
      }
      // A rally reshaped in several rounds is counted once per round.
      ++summary.reshaped;
      WriteBarFiles(store, code, market.calendar, SimulateDays(market, *rallies[r], ++variant[r]));
    }
  }
  progress.Done();
  staging.Commit();
  return summary;
}

}  // namespace dovar7::tools
