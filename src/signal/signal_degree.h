#ifndef DOVAR7_SIGNAL_SIGNAL_DEGREE_H_
#define DOVAR7_SIGNAL_SIGNAL_DEGREE_H_

#include "signal/signal_scoring.h"
#include "store/bar_series.h"

namespace dovar7 {

// Computes the nine signal series from the adjusted prices and the volumes of
// `bars` at bars 1..evaluation_bar (first_bar and last_bar are not consulted:
// bars before the instrument's first bar enter as zeros) and scores them into
// `signal_degree` at bars 31..evaluation_bar (ScoreSignalDegree). Every series
// starts at zero on each call; a value whose computation divides by zero or
// overflows is left at zero and the computation goes on.
//
// When `series` is non-null the nine series are also copied there, so that the
// caller can explain the result (SignalValuesAt, BandScoresAt).
//
// An evaluation bar above 301 lies beyond the arrays: then nothing is computed,
// `signal_degree` is left unchanged and `*series` is all zeros. Below 31
// nothing is scored. Never throws.
void ComputeSignalDegree(const BarSeries& bars, SingleSeries& signal_degree, float evaluation_bar,
                         SignalSeries* series = nullptr);

// The nine series of ComputeSignalDegree alone, into `series`, for a caller
// that scores only the bars it needs (SignalDegreeAt). The series that read
// only a window of bars before their own (Rsi14, Rci9, PercentR30,
// CandleVolumeBalance6) are computed from `first_bar` on and stay zero
// before it, so SignalDegreeAt is that of ComputeSignalDegree at every bar
// from first_bar on. Returns false, with `series` all zeros, for an
// evaluation bar above 301 or not a number.
bool ComputeSignalSeries(const BarSeries& bars, float evaluation_bar, SignalSeries& series,
                         int first_bar = 0);

}  // namespace dovar7

#endif  // DOVAR7_SIGNAL_SIGNAL_DEGREE_H_
