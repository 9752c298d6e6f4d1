// The stores of a market archive as they stood on each trading day.
#ifndef DOVAR7_STORE_STORE_TIMELINE_H_
#define DOVAR7_STORE_STORE_TIMELINE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/bar_file.h"
#include "store/equal_weight_index.h"
#include "store/market_archive.h"
#include "store/store_files.h"
#include "store/store_layout.h"

namespace dovar7 {

// The store that the importer builds from an archive with an end date
// (`dovar7-import --end-date D`), for one trading day after another, held in
// memory: its calendars, listing files and the 300 daily, weekly and monthly
// bars of every instrument ending on that day. It moves forward a day at a
// time, taking each day's bars from the archive a few months at a time, so
// that its memory is that of one day's store whatever the archive's length.
// Serves a run as its store (StoreFiles); the user lists are left to the
// folder.
class StoreTimeline final : public StoreFiles {
 public:
  // Reads the instruments, codes and trading days of `archive`, which must
  // stay open, and unchanged (MarketArchive::HoldSnapshot), while the
  // timeline lives. The store stands before the first day.
  explicit StoreTimeline(const MarketArchive& archive);

  // The archive's trading days, ascending.
  const std::vector<std::int32_t>& days() const { return days_; }
  // The day the store ends on, as an index into days(); none before MoveTo.
  std::optional<std::size_t> day() const { return day_; }

  // Moves the store on to the end of days()[day], ready to be read: every
  // day up to it is taken in turn. Throws a plain Error for a day that the
  // store's calendars cannot end on (kFirstNewestDay .. kLastNewestDay) or a
  // damaged archive.
  // REQUIRES: day >= day(), day < days().size().
  void MoveTo(std::size_t day);
  // Moves the bars on to the end of days()[day] as MoveTo does, without
  // making the store's files: a day that is not read.
  void PassTo(std::size_t day);

  bool Answers(std::string_view name) const override;
  std::optional<std::span<const std::uint8_t>> Find(std::string_view name) const override;

 private:
  static constexpr int kFrames = 3;  // daily, weekly, monthly

  // One instrument with bars: its records of the slots about the current
  // one in each time frame, and the bars of its current week and month.
  struct Instrument {
    int code = 0;
    bool listed = false;  // in the archive's instrument list
    // Records of the slots base_[f] .. base_[f] + capacity, empty until the
    // first bar; slots after the current one are zeros.
    std::array<std::vector<std::uint8_t>, kFrames> records;
    std::vector<BarRecord> week, month;  // the bars of the slots week_slot, month_slot
    std::int64_t week_slot = -1, month_slot = -1;
    double previous_close = 0;     // the last close, for the equal-weight index
    std::vector<DatedBar> coming;  // its bars of the months read, by day
    std::size_t next = 0;          // the first of them not yet taken
    bool has_bars() const { return !records[0].empty(); }
  };

  // Takes day `day`, the next one after the current.
  void Step(std::size_t day);
  // Puts the day's `bar` into the records of `instrument`.
  void Take(Instrument& instrument, const BarRecord& bar);
  // Reads the bars of the months from that of `date` on.
  void ReadMonths(std::int32_t date);
  // Makes the calendar and listing files of the current day.
  void MakeFiles();
  // The instrument whose bar files the store holds for `code`, or null.
  const Instrument* Holder(int code) const;

  const MarketArchive& archive_;
  std::vector<std::int32_t> days_;
  std::vector<Instrument> instruments_;       // codes ascending
  std::vector<int> codes_;                    // the codes of instruments_
  std::vector<ArchivedInstrument> listed_;    // the archive's instrument list
  Instrument reference_;                      // the equal-weight stand-in for 1001
  std::optional<std::size_t> day_;            // the current day
  std::array<std::int64_t, kFrames> slot_{};  // the current slot of each time frame
  std::array<std::int64_t, kFrames> base_{};  // the slot of the records' first
  double level_ = kEqualWeightStart;          // of the equal-weight index
  int read_through_ = 0;                      // the last month read (YYYYMM)
  bool listing_changed_ = true;
  std::optional<std::size_t> files_day_;                // the day of files_
  std::unordered_map<std::string, std::string> files_;  // by lower-case name
  // The bar files by lower-case path: the instrument's index (-1: 1001,
  // which may be the stand-in) and time frame.
  std::unordered_map<std::string, std::pair<int, int>> bar_files_;
};

}  // namespace dovar7

#endif  // DOVAR7_STORE_STORE_TIMELINE_H_
