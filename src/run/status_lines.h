#ifndef DOVAR7_RUN_STATUS_LINES_H_
#define DOVAR7_RUN_STATUS_LINES_H_

#include <cstddef>
#include <string>

#include "run/run_observer.h"
#include "store/status_line.h"

namespace dovar7 {

// Record `i` (from 1) of a run's universe: code and name as stored, in UTF-8.
struct UniverseRecord {
  std::string code;  // four characters
  std::string name;  // twenty characters
};

// Status lines 1 and 2 of the record a driver screens: the records so far
// and the instrument. Texts that nobody shows are not built.
class RecordStatus {
 public:
  RecordStatus(RunObserver& observer, double record_count);
  // True when line 2 is shown, which needs the record's name.
  bool shows_name() const { return shows_instrument_; }
  // Shows record `i` (from 1); record.name must be converted if shows_name().
  void Show(std::size_t i, const UniverseRecord& record);

 private:
  RunObserver& observer_;
  bool shows_count_, shows_instrument_;
  std::string count_suffix_;  // "/" and the number of records
};

// The text of status line 3 for `hits` hits so far: "合格銘柄数: 12".
std::string HitCountText(double hits);

}  // namespace dovar7

#endif  // DOVAR7_RUN_STATUS_LINES_H_
