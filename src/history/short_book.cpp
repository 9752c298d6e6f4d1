#include "history/short_book.h"

namespace dovar7 {

ShortBook RunShortBook(const BookInput&, const ShortSettings&, const BookSettings& settings,
                       const BookCharges& charges) {
  ShortBook book;
  book.settings = settings;
  book.dividends_given = charges.dividends_given;
  book.lending_fees_given = charges.lending_fees_given;
  return book;
}

}  // namespace dovar7
