// Writing the files of a market-data store: the start-up files, calendars,
// bar files, master lists, listing table and category code tables.
#ifndef DOVAR7_TOOLS_STOREGEN_STORE_WRITER_H_
#define DOVAR7_TOOLS_STOREGEN_STORE_WRITER_H_

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/bar_file.h"
#include "store/store_layout.h"
#include "store/trading_calendar.h"
#include "util/file_system.h"

namespace dovar7::tools {

// Writes `bytes` to `path` through `file_system`, as every writer below
// writes its files, creating the folders; a file there already is written
// over in place and cut to length, a symbolic link there replaced. Throws
// a plain Error naming the path when the file cannot be written.
void WriteFile(const std::filesystem::path& path, std::string_view bytes,
               FileSystem& file_system = DefaultFileSystem());

// The content of "driver": the data root `store_dir` (made to end with "/")
// as one double-quoted item, so that a comma in it is kept. A relative
// `store_dir` stays relative: the programs take it relative to the working
// folder, so the folder can be copied or moved with its store. Throws a plain
// Error 52 when the path holds a double quote or a character that Shift-JIS
// lacks.
std::string DriverText(const std::filesystem::path& store_dir);

// Writes "comtype.tbl" and creates the bar folders of all three time frames
// and all ten groups, so that an instrument without a bar file loads as empty
// and never meets a missing folder.
void WriteStoreBase(const std::filesystem::path& store_dir,
                    FileSystem& file_system = DefaultFileSystem());

// Writes "date.day", "DATE.WEK" and "DATE.MON".
void WriteCalendarFiles(const std::filesystem::path& store_dir, const StoreCalendar& calendar,
                        FileSystem& file_system = DefaultFileSystem());

// Writes the daily, weekly and monthly bar files of the stock `code`
// ("d/1/d1301", "w/1/w1301", "m/1/m1301"), aggregated from its daily bars.
// REQUIRES: day_bars.size() == calendar.trading_days.size().
void WriteBarFiles(const std::filesystem::path& store_dir, int code, const StoreCalendar& calendar,
                   std::span<const BarRecord> day_bars,
                   FileSystem& file_system = DefaultFileSystem());

// Writes "INDEX1".."INDEX9".
void WriteMasterLists(const std::filesystem::path& store_dir, std::span<const Listing> listings,
                      FileSystem& file_system = DefaultFileSystem());

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_STOREGEN_STORE_WRITER_H_
