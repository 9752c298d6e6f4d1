#include "run/startup.h"

#include <cmath>

#include "store/market_archive.h"
#include "store/store_generation.h"
#include "util/error.h"
#include "util/text_items.h"

namespace dovar7 {

void ReadStartupFiles(Session& session, const std::filesystem::path& working_dir) {
  session.data_path = TextItemReader::Open(working_dir / "driver").ReadItem();
  if (!std::filesystem::path(session.data_path).is_absolute()) {
    // The item is joined as text, as the program always did ("store/" +
    // "comtype.tbl"), only in front of it the working folder.
    session.data_path = (working_dir / "").string() + session.data_path;
  }
  const std::string comtype = session.data_path + "comtype.tbl";
  const double value = std::round(TextItemReader::Open(comtype).ReadNumber());
  if (!(value >= -32768 && value <= 32767)) throw Error(kOverflow, comtype);
  CheckStoreFollowsArchive(session.data_path);
  session.full_names = ArchivedNames(working_dir);
  session.details = ArchivedDetails(working_dir);
}

DateList LoadStartupCalendar(Session& session) {
  session.time_frame = kDaily;
  return LoadCalendar(session);
}

}  // namespace dovar7
