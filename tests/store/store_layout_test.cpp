#include "store/store_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovar7 {
namespace {

// The listings as "code name market" lines, for comparing.
std::vector<std::string> Lines(const std::vector<Listing>& listings) {
  std::vector<std::string> lines;
  for (const Listing& l : listings) {
    // Fields are joined by single spaces, so an empty market still leaves a trailing space, as in
    // the expected "9984 9984 " line.
    lines.push_back(std::to_string(l.code) + " " + l.name + " " + l.market);
  }
  return lines;
}

TEST(ListingBuilderTest, UnlistedCodesAndTheReferenceStandIn) {
  const std::vector<ArchivedInstrument> instruments = {
      {7203, "トヨタ", "T1"}, {999, "not storable", "T1"}, {1301, "極洋", "T1"}};
  struct Case {
    const char* name;
    std::vector<ArchivedInstrument> instruments;
    std::vector<int> traded;
    bool stand_in;
    std::vector<int> want_unlisted;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"the list's storable codes, ascending",
       instruments,
       {7203, 1301},
       false,
       {},
       {"1301 極洋 T1", "7203 トヨタ T1"}},
      {"a code with bars the list lacks is named by its code",
       instruments,
       {9984, 1301},
       false,
       {9984},
       {"1301 極洋 T1", "7203 トヨタ T1", "9984 9984 "}},
      {"the stand-in takes 1001's place",
       instruments,
       {},
       true,
       {},
       {"1001 合成指数 ", "1301 極洋 T1", "7203 トヨタ T1"}},
      {"a listed 1001 keeps its listing",
       {{1001, "日経平均", ""}},
       {},
       true,
       {},
       {"1001 日経平均 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListingBuilder builder(c.instruments);
    std::vector<int> unlisted;
    for (const int code : c.traded) {
      // A true result marks a code the list lacks; the order collected here must equal
      // want_unlisted exactly.
      if (builder.AddTraded(code)) unlisted.push_back(code);
    }
    if (c.stand_in) builder.AddReferenceStandIn();
    const std::vector<Listing> listings = std::move(builder).Listings();
    EXPECT_EQ(unlisted, c.want_unlisted);
    EXPECT_EQ(Lines(listings), c.want);
  }
}

}  // namespace
}  // namespace dovar7
