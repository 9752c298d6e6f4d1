/*
 * Keeps in memory the store that an archive gives on each of its trading days, moving forward one
 * day at a time. The constructor picks the storable codes and maps every bar file path to an
 * instrument and time frame, with 1001 resolved later through Holder. Each Step moves the slot of
 * each time frame, shifts the records down when their spare slots run out, reads the archive two
 * months at a time, and puts each instrument's bar, and the equal-weight index's, into its daily,
 * weekly and monthly records. MoveTo also rebuilds the calendar and listing files, and Find serves
 * files only once they are of the current day.
 */
#include "store/store_timeline.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>

#include "store/bar_aggregation.h"
#include "store/day_arithmetic.h"
#include "store/session.h"
#include "util/civil_date.h"
#include "util/error.h"

namespace dovar7 {
namespace {

// The slots each time frame's calendar runs past the current one.
constexpr std::array<int, 3> kFutureSlots = {kFutureDays, kFutureWeeks, kFutureMonths};
// Slots each instrument's records keep beyond a bar file's 300. Once the
// slots past the current one reach their end, the records of that time frame
// move down by the spare slots and one, every instrument's at once: every 33
// trading days (about a month and a half), 9 weeks or 5 months, for 44
// records (1,144 bytes) more per instrument.
constexpr int kSpareDays = 32;
constexpr int kSpareWeeks = 8;
constexpr int kSpareMonths = 4;
constexpr std::array<int, 3> kSpareSlots = {kSpareDays, kSpareWeeks, kSpareMonths};
// Months of bars read from the archive at a time.
constexpr int kMonthsRead = 2;

// Records kept per instrument in a time frame: the bar file's 300 and the spare ones, so 332 for
// the daily frame.
std::size_t Capacity(int frame) {
  return static_cast<std::size_t>(kBarCount + kSpareSlots[static_cast<std::size_t>(frame)]);
}

// The slots of a bar file before the current one.
std::int64_t Lead(int frame) {
  // For the daily frame this is 300 - 5 - 1 = 294, so a bar file is 294 slots, the current one and
  // 5 future slots.
  return kBarCount - kFutureSlots[static_cast<std::size_t>(frame)] - 1;
}

// File names are matched without regard to case; std::tolower in the default C locale changes only
// ASCII letters.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// YYYYMM of the month `months` after that of YYYYMM `month`.
int MonthAfter(int month, int months) {
  // Counts months from year zero and back: MonthAfter(202411, 3) gives index 24301, which is 2025
  // * 12 + 1, so 202502.
  const int index = month / 100 * 12 + month % 100 - 1 + months;
  return index / 12 * 100 + index % 12 + 1;
}

// `at` is a slot counted from base_ of that time frame and must lie below Capacity.
void PutRecord(std::vector<std::uint8_t>& records, std::int64_t at, const BarRecord& bar) {
  EncodeBarRecord(bar, records.data() + static_cast<std::size_t>(at) * kBarRecordSize);
}

}  // namespace

// Holder searches codes_ with lower_bound, so the archive's codes must come ascending; `listed` is
// indexed by code, so it needs kArchiveCodes above every code.
StoreTimeline::StoreTimeline(const MarketArchive& archive)
    : archive_(archive), days_(archive.TradingDays()), listed_(archive.Instruments()) {
  std::erase_if(listed_, [](const ArchivedInstrument& i) { return !IsStorableCode(i.code); });
  std::vector<bool> listed(kArchiveCodes, false);
  for (const ArchivedInstrument& i : listed_) listed[static_cast<std::size_t>(i.code)] = true;
  for (const int code : archive.Codes()) {
    if (!IsStorableCode(code)) continue;
    Instrument& instrument = instruments_.emplace_back();
    instrument.code = code;
    instrument.listed = listed[static_cast<std::size_t>(code)];
    codes_.push_back(code);
  }
  reference_.code = kReferenceCode;
  for (int frame = 0; frame < kFrames; ++frame) {
    for (std::size_t i = 0; i < instruments_.size(); ++i) {
      // 1001's files are the real one's or the stand-in's (Holder).
      const int code = instruments_[i].code;
      if (code == kReferenceCode) continue;
      bar_files_.emplace(Lower(StockBarPath(frame + 1, static_cast<float>(code))),
                         std::pair(static_cast<int>(i), frame));
    }
    bar_files_.emplace(Lower(StockBarPath(frame + 1, static_cast<float>(kReferenceCode))),
                       std::pair(-1, frame));
  }
  // The one file that never changes with the day; MakeFiles leaves it alone.
  files_.emplace("comtype.tbl", ComtypeText());
}

// Steps each day after the current one (from 0 before the first) through `day`; for the current
// day it does nothing.
void StoreTimeline::PassTo(std::size_t day) {
  // A store timeline moves forward only, within its days.
  assert(day < days_.size() && (!day_ || day >= *day_));
  for (std::size_t next = day_ ? *day_ + 1 : 0; next <= day; ++next) Step(next);
  day_ = day;
}

// PassTo leaves files_day_ behind, so Find answers nothing until MoveTo has made the files of that
// day; a second MoveTo to the same day makes none.
void StoreTimeline::MoveTo(std::size_t day) {
  PassTo(day);
  if (files_day_ != day_) MakeFiles();
}

void StoreTimeline::Step(std::size_t day) {
  const std::int32_t date = days_[day];
  // On the first day each slot is 0 and base_ is -Lead, so the current slot sits Lead records in
  // and the slots before it are zeros.
  if (day == 0) {
    slot_ = {};
    for (int frame = 0; frame < kFrames; ++frame)
      base_[static_cast<std::size_t>(frame)] = -Lead(frame);
  } else {
    const std::int32_t before = days_[day - 1];
    ++slot_[0];
    if (WeekKey(date) != WeekKey(before)) ++slot_[1];
    if (MonthKey(date) != MonthKey(before)) ++slot_[2];
  }
  // Records move down once the slots past the current one reach their end.
  for (int frame = 0; frame < kFrames; ++frame) {
    const auto f = static_cast<std::size_t>(frame);
    const std::size_t capacity = Capacity(frame);
    // Shifts once the last future slot no longer fits. Daily: base -294 and capacity 332 give a
    // shift when slot + 5 reaches 38, at slot 33; the new base is 33 - 294 = -261, moving by 33
    // records.
    if (slot_[f] + kFutureSlots[f] < base_[f] + static_cast<std::int64_t>(capacity)) continue;
    const std::int64_t base = slot_[f] - Lead(frame);
    const auto by = static_cast<std::size_t>(base - base_[f]) * kBarRecordSize;
    const std::size_t size = capacity * kBarRecordSize;
    const auto move = [&](Instrument& instrument) {
      std::vector<std::uint8_t>& records = instrument.records[f];
      // An instrument without bars has no records yet; Take sizes them against the base_ in force
      // at its first bar.
      if (records.empty()) return;
      // Moves the kept records to the front and zeros the freed tail, which holds future slots; a
      // move of the whole capacity or more just zeros all.
      if (by < size) {
        std::memmove(records.data(), records.data() + by, size - by);
        std::fill(records.end() - static_cast<std::ptrdiff_t>(by), records.end(), 0);
      } else {
        std::fill(records.begin(), records.end(), 0);
      }
    };
    for (Instrument& instrument : instruments_) move(instrument);
    move(reference_);
    base_[f] = base;
  }

  // read_through_ starts at 0, so the first day always reads.
  if (date / 100 > read_through_) ReadMonths(date);
  // The equal-weight index sums the day's bars in code order, as the
  // importer's does.
  EqualWeightDay index;
  for (Instrument& instrument : instruments_) {
    if (instrument.next >= instrument.coming.size()) continue;
    const DatedBar& dated = instrument.coming[instrument.next];
    // Instruments without a bar on this day keep `next`, so their next bar waits for its own date.
    if (dated.date != date) continue;
    ++instrument.next;
    index.Add(dated.bar, instrument.previous_close);
    // A first bar puts an unlisted code into the listing, and the real 1001
    // in place of the stand-in.
    if (!instrument.has_bars() && (!instrument.listed || instrument.code == kReferenceCode)) {
      listing_changed_ = true;
    }
    Take(instrument, dated.bar);
  }
  if (index.traded) Take(reference_, index.Bar(level_));
}

void StoreTimeline::Take(Instrument& instrument, const BarRecord& bar) {
  // The first bar allocates zeroed records of every time frame, which makes has_bars true from
  // here on.
  if (!instrument.has_bars()) {
    for (int frame = 0; frame < kFrames; ++frame) {
      instrument.records[static_cast<std::size_t>(frame)].assign(Capacity(frame) * kBarRecordSize,
                                                                 0);
    }
  }
  const auto at = [&](int frame) {
    const auto f = static_cast<std::size_t>(frame);
    return slot_[f] - base_[f];
  };
  PutRecord(instrument.records[0], at(0), AggregateBars(std::span(&bar, 1)));
  // week_slot starts at -1, so the first bar starts a week; each later bar of the same week
  // re-aggregates all of its bars into the same record, so the weekly record always covers the
  // week through today. The month works alike.
  if (instrument.week_slot != slot_[1]) {
    instrument.week.clear();
    instrument.week_slot = slot_[1];
  }
  instrument.week.push_back(bar);
  PutRecord(instrument.records[1], at(1), AggregateBars(instrument.week));
  if (instrument.month_slot != slot_[2]) {
    instrument.month.clear();
    instrument.month_slot = slot_[2];
  }
  instrument.month.push_back(bar);
  PutRecord(instrument.records[2], at(2), AggregateBars(instrument.month));
}

void StoreTimeline::ReadMonths(std::int32_t date) {
  const int first = date / 100;
  const int last = MonthAfter(first, kMonthsRead - 1);
  // Every instrument's coming bars are cleared first, so a code the archive gives no bars for in
  // these months takes none.
  for (Instrument& instrument : instruments_) {
    instrument.coming.clear();
    instrument.next = 0;
  }
  std::size_t i = 0;
  // The cursor only moves forward, so the callbacks must come in the order of codes_.
  archive_.ForEachCode(codes_, first, last, [&](int code, std::span<const DatedBar> bars) {
    while (instruments_[i].code != code) ++i;
    instruments_[i].coming.assign(bars.begin(), bars.end());
  });
  read_through_ = last;
}

const StoreTimeline::Instrument* StoreTimeline::Holder(int code) const {
  const auto it = std::lower_bound(codes_.begin(), codes_.end(), code);
  if (it != codes_.end() && *it == code) {
    const Instrument& instrument = instruments_[static_cast<std::size_t>(it - codes_.begin())];
    if (instrument.has_bars()) return &instrument;
  }
  if (code == kReferenceCode && reference_.has_bars()) return &reference_;
  return nullptr;
}

void StoreTimeline::MakeFiles() {
  const std::int32_t date = days_[*day_];
  // Checked before any file changes, so a throw leaves files_day_ behind and Find keeps answering
  // nothing.
  if (date < kFirstNewestDay || date > kLastNewestDay) {
    throw Error::Plain(
        kOverflow, "the store's calendars (two-digit years) can only end on a day from " +
                       IsoDate(kFirstNewestDay) + " to " + IsoDate(kLastNewestDay) + ", not on " +
                       IsoDate(date));
  }
  // Only the days up to the current one are passed, so the calendars end on it.
  const std::vector<std::int32_t> data_days(days_.begin(),
                                            days_.begin() + static_cast<std::ptrdiff_t>(*day_ + 1));
  for (auto& [name, text] : CalendarFiles(CalendarOfDays(data_days))) {
    files_[Lower(name)] = std::move(text);
  }
  if (listing_changed_) {
    ListingBuilder builder(listed_);
    bool reference_traded = false;
    // Every instrument with bars is added, listed or not; AddTraded itself decides whether it
    // needs a listing of its own.
    for (const Instrument& instrument : instruments_) {
      if (!instrument.has_bars()) continue;
      builder.AddTraded(instrument.code);
      if (instrument.code == kReferenceCode) reference_traded = true;
    }
    // Until the real 1001 has a bar, its files are the stand-in's (Holder).
    if (!reference_traded) builder.AddReferenceStandIn();
    const std::vector<Listing> listings = std::move(builder).Listings();
    for (auto& [name, bytes] : ListingFiles(listings)) files_[Lower(name)] = std::move(bytes);
    listing_changed_ = false;
  }
  files_day_ = day_;
}

bool StoreTimeline::Answers(std::string_view name) const {
  const std::string lower = Lower(name);
  // Every name but "myfund*.txt", in any case, is the timeline's to answer; those user lists stay
  // with the folder.
  return !(lower.starts_with("myfund") && lower.ends_with(".txt"));
}

std::optional<std::span<const std::uint8_t>> StoreTimeline::Find(std::string_view name) const {
  // Covers both a timeline before its first day and one moved on by PassTo alone.
  if (!day_ || files_day_ != day_) return std::nullopt;  // not ready to be read
  const std::string lower = Lower(name);
  if (const auto file = files_.find(lower); file != files_.end()) {
    return std::span(reinterpret_cast<const std::uint8_t*>(file->second.data()),
                     file->second.size());
  }
  const auto bar_file = bar_files_.find(lower);
  if (bar_file == bar_files_.end()) return std::nullopt;
  const auto [index, frame] = bar_file->second;
  const Instrument* instrument =
      index < 0 ? Holder(kReferenceCode) : &instruments_[static_cast<std::size_t>(index)];
  if (instrument == nullptr || !instrument->has_bars()) return std::nullopt;
  const auto f = static_cast<std::size_t>(frame);
  // The window's first record: slot - Lead - base. On the first day 0 - 294 + 294 = 0, and it
  // grows by one a day up to the spare count before each shift; the view is the live records, so
  // its bytes change at the next Step.
  const auto first = static_cast<std::size_t>(slot_[f] - Lead(frame) - base_[f]);
  return std::span(instrument->records[f])
      .subspan(first * kBarRecordSize, std::size_t{kBarCount} * kBarRecordSize);
}

}  // namespace dovar7
