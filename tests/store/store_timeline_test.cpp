// The store timeline: the store an archive gave on one trading day, held in
// memory and moved forward day by day.
#include "store/store_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "store/market_archive.h"
#include "store/store_generation.h"
#include "testing/archive_market.h"
#include "testing/folder_files.h"
#include "util/civil_date.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::FolderSnapshot;
namespace fs = std::filesystem;

using StoreTimelineTest = ArchiveMarketTest;

// On every day the store in memory is the one the importer builds with that
// day as the end date, file for file (the universe aside, which a run
// builds).
TEST_F(StoreTimelineTest, EachDayHoldsTheStoreTheImporterBuildsForIt) {
  const fs::path work = temp_.root() / "work";
  const MarketArchive archive(MarketArchive::PathIn(work), MarketArchive::Mode::kRead);
  StoreTimeline timeline(archive);
  const std::vector<std::int32_t>& days = timeline.days();
  const std::size_t first =
      static_cast<std::size_t>(std::lower_bound(days.begin(), days.end(), 20250303) - days.begin());
  for (std::size_t d = first; d < days.size() && days[d] <= 20250829; ++d) {
    const std::int32_t date = days[d];
    SCOPED_TRACE(IsoDate(date));
    Import("work", {}, date);
    timeline.MoveTo(d);
    for (const auto& [name, bytes] : FolderSnapshot(work / "store")) {
      // The universe the run writes, and the generation no run reads.
      if (name == "KENKUBUN.TBL" || name == kStoreGenerationFile) continue;
      const auto held = timeline.Find(name);
      ASSERT_TRUE(held.has_value()) << name;
      ASSERT_EQ(std::string(held->begin(), held->end()), bytes) << name;
    }
  }
}

}  // namespace
}  // namespace dovar7::tools
