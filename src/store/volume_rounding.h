#ifndef DOVAR7_STORE_VOLUME_ROUNDING_H_
#define DOVAR7_STORE_VOLUME_ROUNDING_H_

namespace dovar7 {

// Returns `volume` rounded to `decimals` decimal places (1 for stocks, 3 for
// indices), as writing it with one or three decimal digits and reading the
// text back would: the decision is made on the exact binary value, an exact
// half rounds away from zero, and the result is the double nearest to the
// rounded decimal. So 1234.56 gives 1234.6, 0.25 gives 0.3, 0.04 gives 0 and
// 1234.5678 at three decimals gives 1234.568. A rounded zero is +0; an
// infinity or a NaN is returned as it is. REQUIRES: 0 <= decimals <= 3.
double RoundVolume(double volume, int decimals);

}  // namespace dovar7

#endif  // DOVAR7_STORE_VOLUME_ROUNDING_H_
