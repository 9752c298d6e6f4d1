#ifndef DOVAR7_RUN_RUN_UNIVERSE_H_
#define DOVAR7_RUN_RUN_UNIVERSE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "run/run_observer.h"
#include "run/status_lines.h"
#include "store/bar_loader.h"
#include "store/search_universe.h"
#include "store/session.h"
#include "util/error.h"
#include "util/record_file.h"
#include "util/shift_jis.h"

namespace dovar7 {

// What a driver of the rule chain reads: the universe it screens and the bar
// files of each instrument.

// Builds the search universe for `choice` (BuildSearchUniverse, which reports
// its own errors to `observer`) and returns it as built, also when
// "KENKUBUN.TBL" could not be written. When it could not be built, sets
// `error` and returns an empty universe, which no run may screen.
// With `files`, the store in memory (BuildSearchUniverse).
RecordFile LoadRunUniverse(const std::string& data_path, const UniverseChoice& choice,
                           RunObserver& observer, std::optional<Error>& error,
                           const StoreFiles* files = nullptr);

// The two halves of record `i`, each converted on its own: a run converts a
// name only where it is shown or kept.
std::string ReadUniverseCode(const RecordFile& universe, std::size_t i, SjisConverter& sjis);
std::string ReadUniverseName(const RecordFile& universe, std::size_t i, SjisConverter& sjis);

// The least code the rule chain screens.
constexpr int kLeastScreenedCode = 1301;

// Returns true iff the rule chain screens the code: a numeric value of
// kLeastScreenedCode or more (as a single).
bool IsScreenedCode(const std::string& code);

// Points `load` at the instrument `code`: code_text and code_value.
void SetInstrument(Session& load, const std::string& code);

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

// The universe a driver screens and the prelude of each of its records. Each
// run sees the store's folders as they are when it starts, so building it
// clears the session's folder listings first.
class RunUniverse {
 public:
  // Builds the universe of `choice` (LoadRunUniverse) and prepares status
  // lines 1 and 2. On a build error, error() is set and no record is held.
  RunUniverse(Session& session, const UniverseChoice& choice, RunObserver& observer);

  std::optional<Error>& error() { return error_; }
  // The records, counted as a run counts them.
  double count() const { return count_; }
  const RecordFile& records() const { return records_; }

  // Starts record `i` (from 1): returns false when the observer asks to stop.
  // Otherwise reads its code, and its name where status line 2 shows it or
  // `with_name` asks for it, and shows status lines 1 and 2.
  bool Start(std::size_t i, bool with_name, UniverseRecord& record);
  // Reads the name of the record started last, unless Start read it.
  void ReadName(UniverseRecord& record);

 private:
  RunObserver& observer_;
  std::optional<Error> error_;
  RecordFile records_;
  double count_ = 0;
  SjisConverter sjis_;
  RecordStatus status_;
  std::size_t record_ = 0;  // the record started last
  bool named_ = false;      // its name is read
};

}  // namespace dovar7

#endif  // DOVAR7_RUN_RUN_UNIVERSE_H_
