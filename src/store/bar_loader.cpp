#include "store/bar_loader.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "store/bar_file.h"
#include "store/volume_rounding.h"
#include "util/file_bytes.h"

namespace dovar7 {
namespace {

enum class Fill { kFromPreviousBar, kFlatAtPreviousClose };

// Reads records 1..record_count of the file at `path` into the raw series.
void ReadBars(const std::string& path, int record_count, int volume_decimals, Session& session) {
  if (record_count == 0) return;
  BarSeries& bars = session.bars;
  // Records 1..300 and nothing beyond; a record the file does not hold reads
  // as zeros.
  std::array<std::uint8_t, kBarCount * kBarRecordSize> bytes;
  const std::size_t size = ReadFilePrefix(path, IfMissing::kEmpty, bytes, &session.store_names);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(size), bytes.end(), std::uint8_t{0});
  for (int k = 1; k <= record_count; ++k) {
    const BarRecord bar =
        DecodeBarRecord(bytes.data() + kBarRecordSize * static_cast<std::size_t>(k - 1));
    bars.raw_open[k] = bar.open;
    bars.raw_high[k] = bar.high;
    bars.raw_low[k] = bar.low;
    bars.raw_close[k] = bar.close;
    bars.volume[k] = RoundVolume(bar.volume, volume_decimals);
    bars.split_rate[k] = bar.split_rate;
  }
}

// The steps after reading that both loaders share: the markers, the volumes
// of 1 and the filling of empty bars.
void CleanBars(Fill fill, BarSeries& bars) {
  for (int k = kBarCount; k >= 1; --k) {
    if (bars.raw_open[k] != 0 && bars.raw_high[k] != 0) {
      bars.last_bar = static_cast<float>(k);
      break;
    }
  }
  const int last = static_cast<int>(bars.last_bar);
  for (int k = 1; k <= last; ++k) {
    if (bars.volume[k] == 0) bars.volume[k] = 1;
  }
  // Ascending, so a run of empty bars all take the bar before the run.
  for (int k = 2; k <= last; ++k) {
    if (bars.raw_open[k] != 0) continue;
    if (fill == Fill::kFromPreviousBar) {
      bars.raw_open[k] = bars.raw_open[k - 1];
      bars.raw_high[k] = bars.raw_high[k - 1];
      bars.raw_low[k] = bars.raw_low[k - 1];
      bars.raw_close[k] = bars.raw_close[k - 1];
    } else {
      const float close = bars.raw_close[k - 1];
      bars.raw_open[k] = bars.raw_high[k] = bars.raw_low[k] = bars.raw_close[k] = close;
    }
  }
  bars.first_bar = kBarCount + 1;
  for (int k = 1; k <= kBarCount; ++k) {
    if (bars.raw_close[k] != 0) {
      bars.first_bar = static_cast<float>(k);
      break;
    }
  }
}

}  // namespace

void LoadStockBars(Session& session) {
  const std::string path = session.data_path + StockBarPath(session.time_frame, session.code_value);
  ReadBars(path, kBarCount, 1, session);
  CleanBars(Fill::kFromPreviousBar, session.bars);
  session.bars.file = path;
}

void LoadIndexBars(Session& session) {
  BarSeries& bars = session.bars;
  for (SingleSeries* series : {&bars.raw_open, &bars.raw_high, &bars.raw_low, &bars.raw_close,
                               &bars.adj_open, &bars.adj_high, &bars.adj_low, &bars.adj_close}) {
    std::fill(series->begin(), series->begin() + kBarCount + 1, 0.0f);
  }
  std::fill(bars.volume.begin(), bars.volume.begin() + kBarCount + 1, 0.0);
  std::fill(bars.split_rate.begin(), bars.split_rate.begin() + kBarCount + 1, std::int16_t{0});
  const bool known_frame = session.time_frame >= 1 && session.time_frame <= 3;
  const std::string path = session.data_path + IndexBarPath(session.time_frame, session.code_text);
  ReadBars(path, known_frame ? kBarCount : 0, 3, session);
  CleanBars(Fill::kFlatAtPreviousClose, bars);
  bars.file = path;
}

}  // namespace dovar7
