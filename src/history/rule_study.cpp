/*
 * Turns `--vary` texts into the grid of threshold variants a rule study backtests, names each
 * variant, and finishes a study once its backtests are done. One table ties each RuleName to its
 * option text and its bounds; the name lookups, BoundsOfRule and ParseVariation all read it, while
 * RuleValue and SetRuleValue switch on the name themselves, so a new threshold needs a row and
 * both cases. ParseVariation checks values against the bounds, VariantGrid multiplies variations
 * into RuleParameters and rejects combinations AreValidRules refuses, and FinishStudy hands the
 * variants' daily book returns to EstimateOverfitting and, when asked, to RunWalkForward.
 */
#include "history/rule_study.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "util/error.h"

namespace dovar7 {
namespace {

// Each threshold's name and the values it may take.
struct NamedBounds {
  RuleName name;
  std::string_view text;
  RuleBounds bounds;
};
// Bounds read {low, high, whole}; the values in the parse error hints must match the texts here.
constexpr NamedBounds kRuleBounds[] = {
    {RuleName::kSignalLine, "signal-line", {0, 100, false}},
    {RuleName::kSLine, "s-line", {0, 1000, false}},
    {RuleName::kRisingMonths, "rising-months", {1, kMostRisingMonths, true}},
    {RuleName::kWeeklyHistory, "weekly-history", {kLeastWeeklyHistory, kMostWeeklyHistory, true}},
};

// A name with no row falls back to the first row, so it would read as signal-line.
const NamedBounds& NamedBoundsOf(RuleName name) {
  for (const NamedBounds& b : kRuleBounds) {
    if (b.name == name) return b;
  }
  return kRuleBounds[0];
}

Error VaryError(std::string_view text, const std::string& why) {
  return Error::Plain(kInvalidProcedureCall, "--vary " + std::string(text) + ": " + why);
}

// %g keeps six significant digits and drops trailing zeros: 85.0 gives "85", 2.5 gives "2.5".
std::string ValueText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::string_view RuleNameText(RuleName name) { return NamedBoundsOf(name).text; }

RuleBounds BoundsOfRule(RuleName name) { return NamedBoundsOf(name).bounds; }

std::optional<RuleName> RuleNameOfText(std::string_view text) {
  for (const NamedBounds& b : kRuleBounds) {
    if (b.text == text) return b.name;
  }
  return std::nullopt;
}

double RuleValue(const RuleParameters& rules, RuleName name) {
  switch (name) {
    case RuleName::kSignalLine:
      return rules.signal_line;
    case RuleName::kSLine:
      return rules.s_line;
    case RuleName::kRisingMonths:
      return rules.rising_months;
    case RuleName::kWeeklyHistory:
      return rules.weekly_history;
  }
  // Reached only for a value outside the enum's named cases.
  return 0;
}

void SetRuleValue(RuleParameters& rules, RuleName name, double value) {
  switch (name) {
    case RuleName::kSignalLine:
      rules.signal_line = static_cast<float>(value);
      break;
    case RuleName::kSLine:
      rules.s_line = static_cast<float>(value);
      break;
    case RuleName::kRisingMonths:
      // Values parsed by ParseVariation are whole here, so the cast drops nothing for them.
      rules.rising_months = static_cast<int>(value);
      break;
    case RuleName::kWeeklyHistory:
      rules.weekly_history = static_cast<int>(value);
      break;
  }
}

Variation ParseVariation(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    throw VaryError(text,
                    "wants NAME=V1,V2,... (names: signal-line, s-line, rising-months, "
                    "weekly-history)");
  }
  const std::optional<RuleName> name = RuleNameOfText(text.substr(0, equals));
  if (!name) {
    throw VaryError(text, "unknown name \"" + std::string(text.substr(0, equals)) +
                              "\" (names: signal-line, s-line, rising-months, weekly-history)");
  }
  const RuleBounds bounds = BoundsOfRule(*name);
  Variation variation{*name, {}};
  std::string_view rest = text.substr(equals + 1);
  // Items are split at commas; an empty item, as from "a=1,,2" or a trailing comma, fails the
  // number check below.
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    double value = 0;
    // The whole item must be consumed: "85x" leaves `end` short of the item's end and is rejected.
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() ||
        !std::isfinite(value)) {
      throw VaryError(text, "\"" + std::string(item) + "\" is not a number");
    }
    // Whole thresholds reject fractions by comparing with floor: rising-months=2.5 fails since
    // floor gives 2.
    if (value < bounds.low || value > bounds.high || (bounds.whole && value != std::floor(value))) {
      throw VaryError(text, std::string(RuleNameText(*name)) + " takes " +
                                (bounds.whole ? "whole numbers " : "numbers ") +
                                ValueText(bounds.low) + "-" + ValueText(bounds.high) + ", not " +
                                std::string(item));
    }
    // Values compare as numbers, so "85" and "85.0" count as the same value given twice.
    for (double v : variation.values) {
      if (v == value) throw VaryError(text, std::string(item) + " is given twice");
    }
    variation.values.push_back(value);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return variation;
}

std::vector<RuleParameters> VariantGrid(const RuleParameters& base,
                                        std::span<const Variation> variations) {
  // The product is checked after each variation, before any grid is built: signal-line with 3
  // values and s-line with 4 give 12 variants.
  std::size_t count = 1;
  for (std::size_t i = 0; i < variations.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (variations[j].name == variations[i].name) {
        throw Error::Plain(
            kInvalidProcedureCall,
            "--vary names " + std::string(RuleNameText(variations[i].name)) + " twice");
      }
    }
    count *= std::max<std::size_t>(variations[i].values.size(), 1);
    if (count > kMostVariants) {
      throw Error::Plain(kInvalidProcedureCall, "--vary makes more than " +
                                                    std::to_string(kMostVariants) +
                                                    " variants; give fewer values");
    }
  }
  // Each pass replaces every entry with one copy per value, so signal-line=80,85 with s-line=10,20
  // gives (80,10), (80,20), (85,10), (85,20).
  std::vector<RuleParameters> grid(1, base);
  // The last variation's values change fastest.
  for (const Variation& v : variations) {
    std::vector<RuleParameters> next;
    for (const RuleParameters& rules : grid) {
      for (double value : v.values) {
        RuleParameters r = rules;
        SetRuleValue(r, v.name, value);
        next.push_back(r);
      }
    }
    grid.swap(next);
  }
  // Only whole combinations are checked here; each value alone already passed its bounds when
  // parsed.
  for (const RuleParameters& rules : grid) {
    if (!AreValidRules(rules)) {
      throw Error::Plain(kInvalidProcedureCall, "--vary makes a variant the rules do not allow: " +
                                                    VariantLabel(rules, variations));
    }
  }
  return grid;
}

std::string VariantLabel(const RuleParameters& rules, std::span<const Variation> variations) {
  std::string label;
  for (const Variation& v : variations) {
    if (!label.empty()) label += ' ';
    label += std::string(RuleNameText(v.name)) + "=" + ValueText(RuleValue(rules, v.name));
  }
  // With no variations, label and folder are both "classic".
  return label.empty() ? "classic" : label;
}

std::string VariantFolder(const RuleParameters& rules, std::span<const Variation> variations) {
  std::string folder;
  for (const Variation& v : variations) {
    if (!folder.empty()) folder += '_';
    folder += std::string(RuleNameText(v.name)) + "-" + ValueText(RuleValue(rules, v.name));
  }
  return folder.empty() ? "classic" : folder;
}

}  // namespace dovar7

namespace dovar7 {

void FinishStudy(RuleStudy& study, std::optional<std::pair<int, int>> walk_years,
                 WalkCriterion criterion) {
  // Cleared first so that a grid without the default thresholds leaves classic empty.
  study.classic.reset();
  for (std::size_t v = 0; v < study.variants.size(); ++v) {
    if (study.variants[v] == RuleParameters{}) study.classic = v;
  }
  // Every book runs over the same days of the range.
  std::vector<std::vector<double>> returns;
  std::vector<const ShortBook*> books;
  for (const HistoryResult& result : study.results) {
    const ShortBook& book = result.track.shorts.book;
    books.push_back(&book);
    // One row per result, in results' order, of its book's daily returns; EstimateOverfitting
    // asserts every row is as long as the first.
    std::vector<double>& r = returns.emplace_back();
    r.reserve(book.days.size());
    for (const BookDay& day : book.days) r.push_back(day.day_return);
  }
  // Uses the default 16 blocks: empty with fewer than two variants or fewer than 32 days.
  study.overfit = EstimateOverfitting(returns);
  // Reset so a study finished again without walk_years keeps no earlier walk.
  study.walk.reset();
  if (walk_years) {
    study.walk = RunWalkForward(books, walk_years->first, walk_years->second, criterion);
  }
}

}  // namespace dovar7
