/*
 * Turns a universe choice into the record file a run screens, and gives a driver each record's
 * code and name, the instrument's bar-file paths and its split-adjusted bars. RunUniverse owns the
 * built records and their count. Each Start yields to the observer, reads the code, reads the name
 * only where needed, and shows the status lines. ReadName later fetches the name of the same
 * record only if Start skipped it. SetInstrument must point the session at a code before
 * LoadInstrument reads its bars.
 */
#include "run/run_universe.h"

#include "store/split_adjustment.h"
#include "util/numeric_value.h"
#include "util/round_to_single.h"

namespace dovar7 {

RecordFile LoadRunUniverse(const std::string& data_path, const UniverseChoice& choice,
                           RunObserver& observer, std::optional<Error>& error,
                           const StoreFiles* files) {
  UniverseBuild build = BuildSearchUniverse(data_path, choice, observer, files);
  if (build.error) {
    error = std::move(build.error);
    // Empty bytes make a file of zero records, so count() is 0 and a driver's loop screens
    // nothing.
    return RecordFile(std::string(), kUniverseRecordSize);
  }
  // The universe as built, whether or not "KENKUBUN.TBL" could be written.
  return RecordFile(std::move(build.records), kUniverseRecordSize);
}

std::string ReadUniverseCode(const RecordFile& universe, std::size_t i, SjisConverter& sjis) {
  // The code occupies the record's first kUniverseCodeWidth bytes, and the name follows for
  // kUniverseNameWidth bytes. Callers pass record indexes from 1.
  const auto* bytes = reinterpret_cast<const char*>(universe.Record(i).data());
  return sjis.ToUtf8({bytes, kUniverseCodeWidth});
}

std::string ReadUniverseName(const RecordFile& universe, std::size_t i, SjisConverter& sjis) {
  const auto* bytes = reinterpret_cast<const char*>(universe.Record(i).data());
  return sjis.ToUtf8({bytes + kUniverseCodeWidth, kUniverseNameWidth});
}

bool IsScreenedCode(const std::string& code) {
  // The value is rounded to a single before the comparison, so "1301" passes and "1300" does not.
  return RoundToSingle(NumericValue(code)) >= kLeastScreenedCode;
}

void SetInstrument(Session& load, const std::string& code) {
  load.code_text = code;
  // code_value is the same single-rounded number that IsScreenedCode compares.
  load.code_value = RoundToSingle(NumericValue(code));
}

std::string InstrumentBarPath(const std::string& code, std::int16_t time_frame) {
  if (IsNumericText(code)) {
    // The data path is empty here, so the path is relative and can be put after any data path.
    return StockBarFile("", time_frame, RoundToSingle(NumericValue(code)));
  }
  return IndexBarFile("", time_frame, code);
}

std::vector<std::string> BarFilesOfRun(const RecordFile& universe,
                                       std::span<const std::int16_t> time_frames) {
  std::vector<std::string> files;
  SjisConverter sjis;
  const std::size_t n = universe.record_count();
  // Space is reserved for every record, although unscreened records add no paths.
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
  // Adjustment runs after either load, so stock and index bars both reach the rules
  // split-adjusted.
  AdjustForSplits(session.bars);
}

namespace {

RecordFile BuildRunUniverse(Session& session, const UniverseChoice& choice, RunObserver& observer,
                            std::optional<Error>& error) {
  // Clearing the listings makes this run see the store's folders as they are now, not as an
  // earlier run listed them.
  session.store_names.Clear();
  return LoadRunUniverse(session.data_path, choice, observer, error, session.files);
}

}  // namespace

RunUniverse::RunUniverse(Session& session, const UniverseChoice& choice, RunObserver& observer)
    : observer_(observer),
      records_(BuildRunUniverse(session, choice, observer, error_)),
      count_(static_cast<double>(records_.size_in_bytes()) / kUniverseRecordSize),
      status_(observer, count_) {}

bool RunUniverse::Start(std::size_t i, bool with_name, UniverseRecord& record) {
  if (!observer_.Yield()) return false;
  record_ = i;
  record.code = ReadUniverseCode(records_, i, sjis_);
  named_ = with_name || status_.shows_name();
  if (named_) {
    record.name = ReadUniverseName(records_, i, sjis_);
  } else {
    // The name is cleared so that the previous record's name is never taken for this one's.
    record.name.clear();
  }
  status_.Show(i, record);
  return true;
}

void RunUniverse::ReadName(UniverseRecord& record) {
  // Start's conversion is reused, and the name is read at most once per record.
  if (named_) return;
  record.name = ReadUniverseName(records_, record_, sjis_);
  named_ = true;
}

}  // namespace dovar7
