#ifndef DOVAR7_STORE_SEARCH_UNIVERSE_H_
#define DOVAR7_STORE_SEARCH_UNIVERSE_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "store/status_line.h"
#include "store/store_files.h"
#include "util/error.h"

namespace dovar7 {

// "KENKUBUN.TBL" holds one fixed 70-byte record per instrument to screen,
// in the order added; record n (from 1) at byte offset 70 * (n - 1):
//   0  4  code, Shift-JIS text, blank-padded
//   4  20 name, Shift-JIS text, blank-padded (16-character name and 4 blanks)
//   24 20 reserved text, zeros       44 2 reserved int16, 0
//   46 2  reserved int16, 0          48 22 reserved text, zeros
constexpr std::size_t kUniverseRecordSize = 70;
constexpr std::size_t kUniverseCodeWidth = 4;
constexpr std::size_t kUniverseNameWidth = 20;

// Master lists "INDEX1".."INDEX9": fixed 20-byte records, record r of
// "INDEX"k is the instrument 1000 * k + r or empty (code 0):
//   0 4 code, single      4 16 name, Shift-JIS text
constexpr std::size_t kMasterRecordSize = 20;

// The search categories; the caption of category i is kCategoryCaptions[i].
constexpr int kCategoryCount = 15;
constexpr int kUserListCategory = 13;
extern const std::array<std::string_view, kCategoryCount> kCategoryCaptions;

// Where the universe builder reports: the progress line (status line 1) and
// the message box of a failed build.
class UniverseObserver {
 public:
  virtual ~UniverseObserver() = default;
  // Shows `text` in status line `line`.
  virtual void ShowStatus(StatusLine line, std::string_view text) = 0;
  // Shows a message box with the critical icon and an OK button.
  virtual void ShowMessage(std::string_view title, std::string_view text) = 0;
  // Returns false when status line `line` is shown nowhere, so that the texts
  // for it need not be built (a quiet command line shows none of them).
  virtual bool ShowsStatus(StatusLine line) const {
    static_cast<void>(line);
    return true;
  }
};

// A message of the builder with plain line breaks: its texts break lines with
// LF CR ("\n\r"), as the message box of the classic screen wanted them.
std::string PlainLineBreaks(std::string_view text);

struct UniverseChoice {
  int category = 0;              // 0..14
  std::string user_list_number;  // category 13: the list "Myfund" + number + ".txt"
};

// What a build gives: the universe, and why it is incomplete or unsaved.
struct UniverseBuild {
  // The 70-byte records of the instruments added, in order.
  std::string records;
  // The fault that ended the build early (a missing code table or user list,
  // a missing folder, a user list ending inside a pair): `records` then holds
  // only what was added before it, and no run may screen it.
  std::optional<Error> error;
  // The universe was built whole but "KENKUBUN.TBL" could not be written (a
  // read-only store, a full disk, a file-size limit): `records` is complete.
  std::optional<Error> not_saved;
};

// Builds the universe of the chosen category and writes it to
// data_path + "KENKUBUN.TBL": 0 every non-empty record of "INDEX1".."INDEX9";
// 1-12 and 14 the codes of the category's code table found with the same code
// in their master list (a code listed twice is added twice); 13 the pairs of
// the user list. Shows "銘柄数: n  銘柄 code name" in status line 1 for every
// instrument. The file is replaced whole (a temporary file renamed into
// place); a link in its place is replaced, never written through.
// Handles its own errors: a build error shows a message box titled
// "エラー番号　" + the error number and the records added before it are kept
// in the file; a file that cannot be written shows a message box saying that
// the run goes on with the universe built. Never throws Error.
// With `files`, the store in memory: the lists are read from it, and
// "KENKUBUN.TBL" is not written (the store has no folder of its own).
UniverseBuild BuildSearchUniverse(const std::string& data_path, const UniverseChoice& choice,
                                  UniverseObserver& observer, const StoreFiles* files = nullptr);

// The code table of a category (1-12, 14), e.g. "T0Code.Tbl"; empty for 0 and 13.
std::string_view CodeTableOfCategory(int category);

}  // namespace dovar7

#endif  // DOVAR7_STORE_SEARCH_UNIVERSE_H_
