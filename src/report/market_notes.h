#ifndef DOVAR7_REPORT_MARKET_NOTES_H_
#define DOVAR7_REPORT_MARKET_NOTES_H_

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "store/market_archive.h"
#include "store/session.h"
#include "util/json_writer.h"

namespace dovar7 {

// A hit is marked with the data warnings of its code dated up to this many
// trading days before or after its day: a fault that near moves the returns,
// the signal's series or both.
inline constexpr int kWarningReachDays = 20;

// What the reference instrument (kReferenceCode), the index of the pages, is.
enum class ReferenceKind {
  kNamed,        // an index of its own, as the store names it (the data service's TOPIX)
  kEqualWeight,  // the importer's stand-in: the equal-weight average of the store's stocks
};

struct ReferenceIndex {
  std::string name;  // UTF-8; empty when neither the archive nor the store names it
  ReferenceKind kind = ReferenceKind::kNamed;
};

// What the report pages say of the market beside a run's own figures.
struct MarketNotes {
  ReferenceIndex index;
  std::vector<DataWarning> warnings;  // of the working folder's archive, by code and day
  // The store's market is simulated (a demo store: kSimulatedMarketMark lies
  // in it), its rallies planted for the screen to find.
  bool simulated = false;
};

// The reference instrument as the working folder's archive names it
// (session.full_names), else as the store's master list "INDEX1" does (read
// through session.files where they answer for it); the importer's stand-in is
// listed as kReferenceName. A master list that cannot be read leaves the
// index unnamed: a page that cannot name it shows its code.
ReferenceIndex ReadReferenceIndex(const Session& session);

// The notes of a run on the store of `session` (start-up done) in the
// working folder `workdir`: the reference index, the archive's data warnings
// (none without an archive) and whether the store's market is simulated.
MarketNotes ReadMarketNotes(const Session& session, const std::filesystem::path& workdir);

// The warnings among `warnings` of instrument `code` dated within
// kWarningReachDays trading days of daily slot `slot`, in their order; daily
// slot k is dated slot_dates[k - 1]. The reach has no bound on a side where
// it runs past the dated slots (a date 0 or beyond either end): the days
// there are unknown, not absent.
std::vector<DataWarning> WarningsNear(std::span<const DataWarning> warnings, int code,
                                      std::span<const std::int32_t> slot_dates, int slot);

// Writes the members both pages take from `notes`: reference {code "1001",
// name, kind ("named" or "equalWeight")}, what the index is,
// warningReachDays (kWarningReachDays) and simulated (a bool).
void MarketNotesJson(JsonWriter& json, const MarketNotes& notes);

// Writes the member "warnings": [{date "YYYY-MM-DD", text}] of `warnings`.
void WarningsJson(JsonWriter& json, std::span<const DataWarning> warnings);

}  // namespace dovar7

#endif  // DOVAR7_REPORT_MARKET_NOTES_H_
