#ifndef DOVAR7_STORE_STATUS_LINE_H_
#define DOVAR7_STORE_STATUS_LINE_H_

namespace dovar7 {

// The seven status lines of a run (txtBmenu(0..6) of the window), top to
// bottom. The universe builder writes line 1 too, so they are known here.
enum class StatusLine : int {
  kSearchDate = 0,   // "  検索日付：YY/MM/DD  ﾎﾟｲﾝﾄ n"
  kRecordCount = 1,  // "銘柄数: i/ n" (the builder: the instruments added)
  kInstrument = 2,   // "銘柄CODE name", the record being screened
  kHitCount = 3,     // "合格銘柄数: n"
  kLatestHit = 4,    // "合格銘柄CODE name", in blue in the window
  kSpare5 = 5,       // shown by the window, written by no step
  kSpare6 = 6,
};
inline constexpr int kStatusLineCount = 7;

}  // namespace dovar7

#endif  // DOVAR7_STORE_STATUS_LINE_H_
