#ifndef DOVAR7_RUN_STARTUP_H_
#define DOVAR7_RUN_STARTUP_H_

#include <filesystem>

#include "run/calendar.h"
#include "store/session.h"

namespace dovar7 {

// Reads the start-up files: the first item of "driver" in `working_dir`
// becomes session.data_path (a data root ends with a path separator; a
// relative one is taken relative to `working_dir`, so that a copied or moved
// working folder reads its own store), and
// data_path + "comtype.tbl" must exist and hold at least one item (read as a
// 16-bit integer and not used further).
// An imported store is checked against the working folder's market archive
// (CheckStoreFollowsArchive), and the archive's whole names and instrument
// details go into the session.
// Throws Error 53 for a missing file, 62 for a file without an item, 6 when
// the "comtype.tbl" item does not fit 16 bits, and the plain Error of
// CheckStoreFollowsArchive for a store its archive did not give.
void ReadStartupFiles(Session& session, const std::filesystem::path& working_dir);

// Sets the daily time frame and loads the calendar (LoadCalendar).
DateList LoadStartupCalendar(Session& session);

}  // namespace dovar7

#endif  // DOVAR7_RUN_STARTUP_H_
