/*
 * Works out the short-seller facts of an instrument and writes them as CSV cells. Borrowability
 * and the 33-sector code come from the session's archive details, keyed by the code's rounded
 * value. The mean daily turnover comes from the daily bars. FactsOfHit joins ArchivedFacts with
 * AverageTurnover, and HitFactsCsvCells turns the result into cells in the order of
 * kHitFactsCsvColumns.
 */
#include "run/hit_facts.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "util/csv_cell.h"
#include "util/numeric_value.h"

namespace dovar7 {
namespace {

// The 33 sectors of the exchange's classification and the code of no
// sector, by code ascending.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> kSectors33 = {{
    {"0050", "水産・農林業"},
    {"1050", "鉱業"},
    {"2050", "建設業"},
    {"3050", "食料品"},
    {"3100", "繊維製品"},
    {"3150", "パルプ・紙"},
    {"3200", "化学"},
    {"3250", "医薬品"},
    {"3300", "石油・石炭製品"},
    {"3350", "ゴム製品"},
    {"3400", "ガラス・土石製品"},
    {"3450", "鉄鋼"},
    {"3500", "非鉄金属"},
    {"3550", "金属製品"},
    {"3600", "機械"},
    {"3650", "電気機器"},
    {"3700", "輸送用機器"},
    {"3750", "精密機器"},
    {"3800", "その他製品"},
    {"4050", "電気・ガス業"},
    {"5050", "陸運業"},
    {"5100", "海運業"},
    {"5150", "空運業"},
    {"5200", "倉庫・運輸関連業"},
    {"5250", "情報・通信業"},
    {"6050", "卸売業"},
    {"6100", "小売業"},
    {"7050", "銀行業"},
    {"7100", "証券、商品先物取引業"},
    {"7150", "保険業"},
    {"7200", "その他金融業"},
    {"8050", "不動産業"},
    {"9050", "サービス業"},
    {"9999", "その他"},
}};

}  // namespace

Borrowability BorrowabilityOfMargin(std::string_view margin) {
  // The code is compared as exact text, so " 2" or "02" gives kUnknown.
  if (margin == "2") return Borrowability::kShortable;
  if (margin == "1") return Borrowability::kMarginOnly;
  if (margin == "3") return Borrowability::kNeither;
  return Borrowability::kUnknown;
}

std::string_view BorrowabilityLabel(Borrowability borrow) {
  switch (borrow) {
    case Borrowability::kShortable:
      return "貸借";
    case Borrowability::kMarginOnly:
      return "信用";
    case Borrowability::kNeither:
      return "不可";
    case Borrowability::kUnknown:
      // kUnknown leaves the switch for the shared 不明 return, which also covers any value outside
      // the four enumerators.
      break;
  }
  return "不明";
}

std::string_view Sector33Name(std::string_view code) {
  // This is a linear search of 34 entries. "9999" is in the table and gets a name, so only codes
  // outside the table give an empty view.
  for (const auto& [sector, name] : kSectors33) {
    if (sector == code) return name;
  }
  return {};
}

std::optional<double> AverageTurnover(const BarSeries& daily, int day_slot) {
  double sum = 0;
  int traded = 0;
  // For day_slot 100 the window is slots 81 to 100. A closeless or filled slot is skipped, so it
  // lowers the divisor rather than adding a zero.
  for (int k = day_slot - kTurnoverDays + 1; k <= day_slot; ++k) {
    // A day past the newest bar with a close of its own counts as the daily
    // stage reads it; a filled day carries the close and volume of the bar before.
    if (!HasClose(daily, k) || daily.filled[static_cast<std::size_t>(k)]) continue;
    const auto slot = static_cast<std::size_t>(k);
    // Widened before multiplying, so that a float close keeps every yen.
    sum += static_cast<double>(daily.raw_close[slot]) * daily.volume[slot];
    ++traded;
  }
  // The result is empty when no slot in the window traded, or when the sum is not finite, so a
  // caller never gets a NaN or infinite mean.
  if (traded == 0 || !std::isfinite(sum)) return std::nullopt;
  // For example, two traded days of 1000×500 and 1000×300 give (500000+300000)/2 = 400000.
  return sum / traded;
}

HitFacts ArchivedFacts(const Session& session, std::string_view code) {
  HitFacts facts;
  // Both early returns give kUnknown and an empty sector33, and turnover20 stays unset here.
  if (session.details.empty() || !IsNumericText(code)) return facts;
  const auto found = session.details.find(static_cast<int>(std::lround(NumericValue(code))));
  if (found == session.details.end()) return facts;
  facts.borrow = BorrowabilityOfMargin(found->second.margin);
  facts.sector33 = found->second.sector33;
  return facts;
}

HitFacts FactsOfHit(const Session& session, std::string_view code, const BarSeries& daily,
                    int day_slot) {
  HitFacts facts = ArchivedFacts(session, code);
  // Turnover is measured even when the archive knows nothing of the code, so an index can still
  // carry one.
  facts.turnover20 = AverageTurnover(daily, day_slot);
  return facts;
}

std::string HitFactsCsvCells(const HitFacts& facts) {
  // The cells start with a comma, so they append straight onto a row after its last cell.
  std::string cells = ",";
  cells += BorrowabilityLabel(facts.borrow);
  cells += "," + CsvQuoted(facts.sector33) + "," +
           CsvQuoted(std::string(Sector33Name(facts.sector33))) + ",";
  // The turnover is rounded to whole yen. An unset turnover leaves the last cell empty after its
  // comma.
  if (facts.turnover20) cells += std::to_string(std::llround(*facts.turnover20));
  return cells;
}

}  // namespace dovar7
