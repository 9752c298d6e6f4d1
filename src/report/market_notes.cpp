#include "report/market_notes.h"

#include <limits>
#include <optional>
#include <utility>

#include "store/search_universe.h"
#include "store/store_files.h"
#include "store/store_layout.h"
#include "util/civil_date.h"
#include "util/coding.h"
#include "util/error.h"
#include "util/file_bytes.h"
#include "util/record_file.h"
#include "util/shift_jis.h"
#include "util/store_path.h"
#include "util/utf8.h"

namespace dovar7 {
namespace {

// The name of the reference code's record in the store's master list, or ""
// where the record is empty or the list cannot be read.
std::string ReferenceListingName(const Session& session) {
  // Record r of "INDEX1" holds code 1000 + r.
  constexpr std::size_t kRecord = kReferenceCode - 1000;
  try {
    std::optional<std::string> held =
        HeldStoreFile(session.files, session.data_path, "INDEX1", IfMissing::kEmpty);
    const RecordFile list =
        held ? RecordFile(std::move(*held), kMasterRecordSize)
             : RecordFile::Read(session.data_path + "INDEX1", kMasterRecordSize, kRecord);
    const auto record = list.Record(kRecord);
    if (DecodeSingle(record.data()) != static_cast<float>(kReferenceCode)) return {};
    const std::string name =
        SjisToUtf8({reinterpret_cast<const char*>(record.data()) + 4, kListingNameBytes});
    return std::string(TrimBlanks(name.substr(0, name.find('\0'))));
  } catch (const Error&) {
    // Naming the index is no reason to fail a run that screened; the pages
    // then show its code alone.
    return {};
  }
}

}  // namespace

ReferenceIndex ReadReferenceIndex(const Session& session) {
  ReferenceIndex index;
  const auto archived = session.full_names.find(kReferenceCode);
  index.name =
      archived != session.full_names.end() ? archived->second : ReferenceListingName(session);
  if (index.name == kReferenceName) index.kind = ReferenceKind::kEqualWeight;
  return index;
}

MarketNotes ReadMarketNotes(const Session& session, const std::filesystem::path& workdir) {
  // Only the mark's presence counts; a store that cannot say is no demo.
  std::error_code ec;
  const bool simulated = std::filesystem::is_regular_file(
      ResolveStorePath(session.data_path + kSimulatedMarketMark), ec);
  return {ReadReferenceIndex(session), ArchivedDataWarnings(workdir), simulated};
}

std::vector<DataWarning> WarningsNear(std::span<const DataWarning> warnings, int code,
                                      std::span<const std::int32_t> slot_dates, int slot) {
  // The date of daily slot `k`, or `unbounded` where the slot has none.
  const auto date_of = [&](int k, std::int32_t unbounded) {
    if (k < 1 || static_cast<std::size_t>(k) > slot_dates.size()) return unbounded;
    const std::int32_t date = slot_dates[static_cast<std::size_t>(k) - 1];
    return date == 0 ? unbounded : date;
  };
  const std::int32_t first = date_of(slot - kWarningReachDays, 0);
  const std::int32_t last =
      date_of(slot + kWarningReachDays, std::numeric_limits<std::int32_t>::max());
  std::vector<DataWarning> near;
  for (const DataWarning& warning : warnings) {
    if (warning.code == code && warning.date >= first && warning.date <= last) {
      near.push_back(warning);
    }
  }
  return near;
}

void MarketNotesJson(JsonWriter& json, const MarketNotes& notes) {
  const ReferenceIndex& index = notes.index;
  json.Key("reference");
  json.BeginObject();
  json.Key("code");
  json.String(std::to_string(kReferenceCode));
  json.Key("name");
  json.String(index.name);
  json.Key("kind");
  json.String(index.kind == ReferenceKind::kEqualWeight ? "equalWeight" : "named");
  json.EndObject();
  json.Key("warningReachDays");
  json.Number(kWarningReachDays);
  json.Key("simulated");
  json.Bool(notes.simulated);
}

void WarningsJson(JsonWriter& json, std::span<const DataWarning> warnings) {
  json.Key("warnings");
  json.BeginArray();
  for (const DataWarning& warning : warnings) {
    json.BeginObject();
    json.Key("date");
    json.String(IsoDate(warning.date));
    json.Key("text");
    json.String(warning.text);
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace dovar7
