#include "history/short_book.h"

#include <cmath>

namespace dovar7 {

namespace {

struct TickBand {
  double up_to, tick;
};
constexpr TickBand kTickBands[] = {
    {3'000, 1},          {5'000, 5},          {30'000, 10},          {50'000, 50},
    {300'000, 100},      {500'000, 500},      {3'000'000, 1'000},    {5'000'000, 5'000},
    {30'000'000, 10'000}, {50'000'000, 50'000},
};
constexpr double kTopTick = 100'000;

}  // namespace

double TickSize(double price) {
  for (const TickBand& band : kTickBands) {
    if (price <= band.up_to) return band.tick;
  }
  return kTopTick;
}

double TickCeil(double price) {
  // A price a rounding step above a tick (100 × 1.1) is that tick: ticks
  // are whole yen, far coarser than a double's error.
  const double tick = TickSize(price * (1 - 1e-12));
  return std::ceil(price / tick - 1e-9) * tick;
}

ShortBook RunShortBook(const BookInput&, const ShortSettings&, const BookSettings& settings,
                       const BookCharges& charges) {
  ShortBook book;
  book.settings = settings;
  book.dividends_given = charges.dividends_given;
  book.lending_fees_given = charges.lending_fees_given;
  return book;
}

}  // namespace dovar7
