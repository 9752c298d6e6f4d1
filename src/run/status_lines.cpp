#include "run/status_lines.h"

#include "util/number_text.h"
#include "util/utf8.h"

namespace dovar7 {

// The observer is asked only here which lines it shows, and the "/" suffix with the record count
// is built once, so Show adds only the current number for each record.
RecordStatus::RecordStatus(RunObserver& observer, double record_count)
    : observer_(observer),
      shows_count_(observer.ShowsStatus(StatusLine::kRecordCount)),
      shows_instrument_(observer.ShowsStatus(StatusLine::kInstrument)),
      count_suffix_("/" + NumberText(record_count)) {}

void RecordStatus::Show(std::size_t i, const UniverseRecord& record) {
  if (shows_count_) {
    observer_.ShowStatus(StatusLine::kRecordCount,
                         "銘柄数:" + NumberText(static_cast<double>(i)) + count_suffix_);
  }
  if (shows_instrument_) {
    observer_.ShowStatus(StatusLine::kInstrument,
                         "銘柄" + record.code + " " + std::string(Utf8Left(record.name, 10)));
  }
}

std::string HitCountText(double hits) { return "合格銘柄数:" + NumberText(hits); }

}  // namespace dovar7
