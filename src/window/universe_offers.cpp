#include "window/universe_offers.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "util/error.h"
#include "util/store_path.h"
#include "util/text_items.h"
#include "util/utf8.h"

namespace dovar7 {
namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The number NN of a user list named "myfund<NN>.txt" (already in lower
// case), one or two digits from 1 to 99; empty for any other name.
std::string UserListNumber(std::string_view lower_name) {
  constexpr std::string_view kPrefix = "myfund";
  constexpr std::string_view kSuffix = ".txt";
  if (!lower_name.starts_with(kPrefix) || !lower_name.ends_with(kSuffix)) return {};
  const std::string_view digits =
      lower_name.substr(kPrefix.size(), lower_name.size() - kPrefix.size() - kSuffix.size());
  if (digits.empty() || digits.size() > 2) return {};
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  if (digits.find_first_not_of('0') == std::string_view::npos) return {};  // 0 and 00
  return std::string(digits);
}

// The title item of the user list at `path`, printable; empty when it cannot
// be read.
std::string UserListTitle(const std::filesystem::path& path) {
  try {
    TextItemReader reader = TextItemReader::Open(path);
    if (reader.AtEnd()) return {};
    return PrintableText(reader.ReadItem());
  } catch (const Error&) {
    return {};
  }
}

}  // namespace

std::vector<UniverseOffer> StoreUniverseOffers(const std::string& data_path) {
  std::vector<UniverseOffer> offers;
  offers.push_back({UniverseChoice{}, std::string(kCategoryCaptions[0]), {}});

  // The store's regular files by their names in lower case; of names that
  // differ in case alone the first listed stands, as the run resolves them.
  std::map<std::string, std::string> files;
  std::error_code ec;
  const std::filesystem::path folder = ResolveStorePath(data_path.empty() ? "." : data_path);
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    const std::string name = it->path().filename().string();
    files.emplace(LowerAscii(name), name);
  }
  if (ec) return offers;

  for (int k = 1; k < kCategoryCount; ++k) {
    if (k == kUserListCategory) continue;
    const auto table = files.find(LowerAscii(std::string(CodeTableOfCategory(k))));
    if (table == files.end()) continue;
    const std::string_view caption = kCategoryCaptions[static_cast<std::size_t>(k)];
    // Category 14 has no caption of its own.
    offers.push_back({UniverseChoice{k, {}},
                      caption.empty() ? "区分" + std::to_string(k) : std::string(caption),
                      table->second});
  }

  std::vector<UniverseOffer> lists;
  for (const auto& [lower, name] : files) {
    const std::string number = UserListNumber(lower);
    if (number.empty()) continue;
    const std::string title = UserListTitle(folder / name);
    std::string caption = "ユーザー" + number;
    if (!title.empty()) caption += " " + title;
    lists.push_back({UniverseChoice{kUserListCategory, number}, std::move(caption), name});
  }
  // By number; "5" before "05".
  std::sort(lists.begin(), lists.end(), [](const UniverseOffer& a, const UniverseOffer& b) {
    const std::string& x = a.choice.user_list_number;
    const std::string& y = b.choice.user_list_number;
    const int vx = std::stoi(x), vy = std::stoi(y);
    return vx != vy ? vx < vy : x.size() < y.size();
  });
  offers.insert(offers.end(), lists.begin(), lists.end());
  return offers;
}

std::string UniverseKey(const UniverseChoice& choice) {
  std::string key = std::to_string(choice.category);
  if (choice.category == kUserListCategory) key += ":" + choice.user_list_number;
  return key;
}

}  // namespace dovar7
