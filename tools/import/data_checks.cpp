#include "import/data_checks.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "util/civil_date.h"

namespace dovar7::tools {
namespace {

// A price as a message shows it: at most two decimals, none that are 0.
std::string PriceText(double price) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", price);
  std::string result = text;
  if (result.find('.') != std::string::npos) {
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
  }
  return result;
}

// "x2.01" or "/2.10": a factor between two closes.
std::string FactorText(double factor) {
  return factor >= 1 ? "x" + PriceText(factor) : "/" + PriceText(1 / factor);
}

// "2000 on 2025-03-27"
std::string CloseText(const DatedBar& bar) {
  return PriceText(bar.bar.close) + " on " + IsoDate(bar.date);
}

// The step from one day with trade to the next.
struct Step {
  const DatedBar* before = nullptr;  // the last day with trade before
  const DatedBar* after = nullptr;   // the day with trade
  // The product of 1 + r / 100 over the splits flagged after `before` up to
  // `after`: the factor that puts the close before on the scale after.
  double ratio = 1;
  const DatedBar* split = nullptr;  // the first of those splits; null: none
  double move() const { return static_cast<double>(after->bar.close) / before->bar.close; }
  // The move on one scale: 1 where the close stayed.
  double adjusted() const { return move() * ratio; }
};

bool Within(double factor, double tolerance) {
  return factor < tolerance && factor > 1 / tolerance;
}

// The steps of `bars` between the days with trade.
std::vector<Step> StepsOf(std::span<const DatedBar> bars) {
  std::vector<Step> steps;
  const DatedBar* before = nullptr;
  Step step;
  for (const DatedBar& dated : bars) {
    const std::int16_t rate = dated.bar.split_rate;
    // A rate of -100 or below is no split to the store either.
    if (rate != 0 && 1 + rate / 100.0 > 0) {
      step.ratio *= 1 + rate / 100.0;
      if (step.split == nullptr) step.split = &dated;
    }
    // A day without trade has all four prices 0; a close of 0 divides nothing.
    if (!(dated.bar.close > 0)) continue;
    if (before != nullptr) {
      step.before = before;
      step.after = &dated;
      steps.push_back(step);
    }
    // A split before the first day with trade has no close to be checked against.
    step = Step{};
    before = &dated;
  }
  return steps;
}

// The split of steps[s] that its closes do not bear out, with the step
// before or after it whose move the split's ratio would explain.
DataWarning SplitWarning(int code, std::span<const Step> steps, std::size_t s) {
  const Step& step = steps[s];
  const int rate = step.split->bar.split_rate;
  std::string text =
      "split of " + std::to_string(rate) + " % (1 + r/100 = " + PriceText(step.ratio) +
      ") flagged on " + IsoDate(step.split->date) +
      " does not show in the closes: " + CloseText(*step.before) + ", " + CloseText(*step.after) +
      ", where about " + PriceText(step.before->bar.close / step.ratio) + " was due";
  // The move the split explains, on a neighbouring day without a split of its own.
  const auto explains = [&](const Step& other) {
    return other.split == nullptr && Within(other.move() * step.ratio, kSplitTolerance);
  };
  if (s + 1 < steps.size() && explains(steps[s + 1])) {
    text += "; the close moves so on the next day with trade, " + CloseText(*steps[s + 1].after) +
            ": flagged a day early?";
  } else if (s > 0 && explains(steps[s - 1])) {
    text += "; the close moved so on the day with trade before, from " +
            CloseText(*steps[s - 1].before) + " to " + CloseText(*steps[s - 1].after) +
            ": flagged a day late?";
  }
  return {code, step.split->date, std::move(text)};
}

}  // namespace

std::vector<DataWarning> CheckBars(int code, std::span<const DatedBar> bars) {
  const std::vector<Step> steps = StepsOf(bars);
  std::vector<DataWarning> warnings;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const Step& step = steps[s];
    if (step.split != nullptr) {
      if (!Within(step.adjusted(), kSplitTolerance)) {
        warnings.push_back(SplitWarning(code, steps, s));
      }
      continue;
    }
    const double jump = step.move();
    if (jump < kJumpFactor && jump > 1 / kJumpFactor) continue;
    // Back within the square root of the jump: at least half of it undone,
    // in the factor's terms.
    const double back = std::sqrt(jump >= 1 ? jump : 1 / jump);
    for (std::size_t r = s + 1; r < steps.size() && r <= s + kReversalDays; ++r) {
      if (steps[r].split != nullptr) break;
      const double level = static_cast<double>(steps[r].after->bar.close) / step.before->bar.close;
      if (level > back || level < 1 / back) continue;
      warnings.push_back({code, step.after->date,
                          "the close jumps " + FactorText(jump) + " from " +
                              CloseText(*step.before) + " to " + CloseText(*step.after) +
                              " and is back at " + CloseText(*steps[r].after) +
                              ", with no split flagged"});
      // The way back is no jump of its own.
      s = r;
      break;
    }
  }
  return warnings;
}

TouchedMonths::TouchedMonths() : by_code_(static_cast<std::size_t>(kArchiveCodes)) {}

namespace {

// The month (YYYYMM) `delta` months (-1 or 1) from `month`.
int MonthBeside(int month, int delta) {
  int year = month / 100, number = month % 100 + delta;
  if (number == 0) {
    --year;
    number = 12;
  } else if (number == 13) {
    ++year;
    number = 1;
  }
  return year * 100 + number;
}

}  // namespace

std::vector<DataWarning> CheckTouchedBars(MarketArchive& archive, const TouchedMonths& touched) {
  std::set<std::pair<int, std::int32_t>> kept;
  for (const DataWarning& warning : archive.DataWarnings()) {
    kept.emplace(warning.code, warning.date);
  }
  std::vector<DataWarning> found;
  touched.ForEach([&](int code, int first_month, int last_month) {
    const int codes[] = {code};
    archive.ForEachCode(codes, MonthBeside(first_month, -1), MonthBeside(last_month, 1),
                        [&](int, std::span<const DatedBar> bars) {
                          for (DataWarning& warning : CheckBars(code, bars)) {
                            if (!kept.emplace(warning.code, warning.date).second) continue;
                            archive.PutDataWarning(warning);
                            found.push_back(std::move(warning));
                          }
                        });
  });
  return found;
}

}  // namespace dovar7::tools
