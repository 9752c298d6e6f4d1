#include "store/bar_loader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <span>

#include "store/bar_file.h"
#include "store/volume_rounding.h"
#include "util/file_bytes.h"

namespace dovar7 {
namespace {

enum class Fill { kFromPreviousBar, kFlatAtPreviousClose };

// RoundVolume of `volume`: a whole number other than 0, the volume of nearly
// every bar, is its own rounding and is known without the call.
double RoundedVolume(double volume, int decimals) {
  constexpr double kWholeBelow = 0x1p52;  // every double from 2^52 on is whole
  const double magnitude = std::fabs(volume);
  if (magnitude >= 1 && magnitude < kWholeBelow &&
      volume == static_cast<double>(static_cast<std::int64_t>(volume))) {
    return volume;
  }
  return RoundVolume(volume, decimals);
}

// How one kind of instrument is loaded.
struct LoadRule {
  int volume_decimals = 1;
  Fill fill = Fill::kFromPreviousBar;
};

// Reads records 1..record_count of the file at `path` (or takes them from
// `read_ahead`, which read that file before) and fills the raw series, in one
// pass over the bars: the prices and split rates as stored, the volumes
// rounded (unless skipped) with those of 0 up to last_bar set to 1, and each
// empty bar k in 2..last_bar filled from bar k - 1. Sets last_bar (kept when
// no bar has open and high non-zero) and first_bar.
void LoadRecords(const std::string& path, int record_count, const LoadRule& rule, Volumes volumes,
                 const ReadAhead* read_ahead, Session& session) {
  BarSeries& bars = session.bars;
  // Records 1..300 and nothing beyond; a record the file does not hold reads
  // as zeros.
  BarFileBuffer buffer;
  std::span<const std::uint8_t> file;
  if (record_count > 0 && read_ahead != nullptr) {
    if (read_ahead->error) std::rethrow_exception(read_ahead->error);
    file = read_ahead->bytes.first(std::min(read_ahead->bytes.size(), buffer.size()));
  } else if (record_count > 0) {
    // The path is the data root and the file's name in the store.
    const std::string_view name = std::string_view(path).substr(session.data_path.size());
    if (session.files != nullptr && session.files->Answers(name)) {
      if (const auto held = session.files->Find(name)) {
        file = held->first(std::min(held->size(), buffer.size()));
      }
    } else {
      file = std::span(buffer).first(
          ReadFilePrefix(path, IfMissing::kEmpty, buffer, &session.store_names));
    }
  }
  // The records with a byte of the file; a short last one is padded with zeros.
  const int stored =
      std::min(record_count, static_cast<int>((file.size() + kBarRecordSize - 1) / kBarRecordSize));
  std::array<std::uint8_t, kBarRecordSize> short_record{};
  if (file.size() % kBarRecordSize != 0 && stored > 0) {
    const std::size_t start = kBarRecordSize * static_cast<std::size_t>(stored - 1);
    std::copy(file.begin() + static_cast<std::ptrdiff_t>(start), file.end(), short_record.begin());
  }
  const auto record = [&](int k) -> const std::uint8_t* {
    if (k == stored && file.size() % kBarRecordSize != 0) return short_record.data();
    return file.data() + kBarRecordSize * static_cast<std::size_t>(k - 1);
  };

  // The newest bar with open and high, from the end: the bars past it are
  // known before the first one is stored.
  for (int k = stored; k >= 1; --k) {
    if (DecodeSingle(record(k)) != 0 && DecodeSingle(record(k) + 4) != 0) {
      bars.last_bar = static_cast<float>(k);
      break;
    }
  }
  const int last = static_cast<int>(bars.last_bar);
  const bool read_volumes = volumes == Volumes::kRead;
  bars.first_bar = kBarCount + 1;
  for (int k = 1; k <= kBarCount; ++k) {
    BarRecord bar;
    if (k <= stored) bar = DecodeBarRecord(record(k));
    if (read_volumes) {
      const double volume = RoundedVolume(bar.volume, rule.volume_decimals);
      bars.volume[k] = volume == 0 && k <= last ? 1 : volume;
    }
    bars.split_rate[k] = bar.split_rate;
    // An empty bar takes the bar before it, which was filled already: a run
    // of empty bars all take the bar before the run.
    const bool empty = bar.open == 0 && k >= 2 && k <= last;
    bars.filled[static_cast<std::size_t>(k)] = empty;
    if (empty) {
      if (rule.fill == Fill::kFromPreviousBar) {
        bar.open = bars.raw_open[k - 1];
        bar.high = bars.raw_high[k - 1];
        bar.low = bars.raw_low[k - 1];
        bar.close = bars.raw_close[k - 1];
      } else {
        bar.open = bar.high = bar.low = bar.close = bars.raw_close[k - 1];
      }
    }
    bars.raw_open[k] = bar.open;
    bars.raw_high[k] = bar.high;
    bars.raw_low[k] = bar.low;
    bars.raw_close[k] = bar.close;
    if (bar.close != 0 && bars.first_bar > kBarCount) bars.first_bar = static_cast<float>(k);
  }
}

}  // namespace

std::string StockBarFile(const std::string& data_path, int time_frame, float code_value) {
  std::string path = data_path;
  AppendStockBarPath(time_frame, code_value, path);
  return path;
}

std::string IndexBarFile(const std::string& data_path, int time_frame,
                         const std::string& code_text) {
  return data_path + IndexBarPath(time_frame, code_text);
}

void LoadStockBars(Session& session, Volumes volumes, const ReadAhead* read_ahead) {
  std::string path = StockBarFile(session.data_path, session.time_frame, session.code_value);
  LoadRecords(path, kBarCount, {1, Fill::kFromPreviousBar}, volumes, read_ahead, session);
  session.bars.file = std::move(path);
}

void LoadIndexBars(Session& session, Volumes volumes, const ReadAhead* read_ahead) {
  BarSeries& bars = session.bars;
  for (SingleSeries* series : {&bars.raw_open, &bars.raw_high, &bars.raw_low, &bars.raw_close,
                               &bars.adj_open, &bars.adj_high, &bars.adj_low, &bars.adj_close}) {
    std::fill(series->begin(), series->begin() + kBarCount + 1, 0.0f);
  }
  if (volumes == Volumes::kRead)
    std::fill(bars.volume.begin(), bars.volume.begin() + kBarCount + 1, 0.0);
  std::fill(bars.split_rate.begin(), bars.split_rate.begin() + kBarCount + 1, std::int16_t{0});
  const bool known_frame = session.time_frame >= 1 && session.time_frame <= 3;
  const std::string path = IndexBarFile(session.data_path, session.time_frame, session.code_text);
  LoadRecords(path, known_frame ? kBarCount : 0, {3, Fill::kFlatAtPreviousClose}, volumes,
              read_ahead, session);
  bars.file = path;
}

}  // namespace dovar7
