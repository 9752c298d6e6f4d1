/*
 * Tests the evening notice and the data it draws on. ComposeEveningNews builds a title and body
 * from a day, that day's hits, the codes that hit on the previous day and the codes held in user
 * lists. PreviousDayHitCodes gives the hit codes of the day before the selected one, and
 * UserListCodes gathers codes from the user list files of a store. The store tests use a fixture
 * with reference instrument 1001 and two stocks whose monthly bars differ, so that only 1301 hits.
 * They check that the previous day's codes match a real screening run of that day and that no file
 * of the store is touched.
 */
#include "run/evening_news.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "run/screening_run.h"
#include "testing/screen_fixture.h"
#include "testing/silent_observer.h"
#include "util/shift_jis.h"

namespace dovar7 {
namespace {

using testing::Days;
using testing::Months;
using testing::ScreenStore;
using testing::StartedSession;
using testing::Weeks;
using testing::WeekShape;

// full_name is optional. When it is set, the body shows it in place of name.
Hit NewsHit(const std::string& code, const std::string& name, const std::string& full_name = "") {
  Hit hit;
  hit.code = code;
  hit.name = name;
  hit.full_name = full_name;
  return hit;
}

TEST(EveningNewsTest, NamesTheNewHitsAndTheHeldOnes) {
  const std::vector<Hit> three = {NewsHit("7203", "トヨタ", "トヨタ自動車"),
                                  NewsHit("6758", "ソニーＧ"), NewsHit("9984", "ソフトバンク")};
  struct Case {
    const char* name;
    std::int32_t day;
    std::vector<Hit> hits;
    std::set<std::string> previous, held;
    const char* title;
    const char* body;
  };
  // A hit is new when its code is missing from previous. The held line lists, in hit order, the
  // hits whose codes are held, so a held code without a hit, such as 1301, and a previous code
  // without a hit, such as 8306, change nothing. A day of 0 gets the no-date wording in the title.
  const Case cases[] = {
      {"every hit new, none held",
       20261211,
       three,
       {},
       {},
       "DOVar7: 2026-12-11 の合格 3 銘柄",
       "新規 3 銘柄: 7203 トヨタ自動車、6758 ソニーＧ、9984 ソフトバンク"},
      {"one new, two held",
       20261211,
       three,
       {"6758", "9984"},
       {"9984", "7203", "1301"},
       "DOVar7: 2026-12-11 の合格 3 銘柄",
       "新規 1 銘柄: 7203 トヨタ自動車\nマイリスト 2 銘柄: 7203 トヨタ自動車、9984 ソフトバンク"},
      {"nothing new",
       20261211,
       three,
       {"6758", "9984", "7203", "8306"},
       {},
       "DOVar7: 2026-12-11 の合格 3 銘柄",
       "新規なし（前営業日と同じ）"},
      {"no hits",
       20261214,
       {},
       {"6758"},
       {"6758"},
       "DOVar7: 2026-12-14 の合格 0 銘柄",
       "合格銘柄なし"},
      {"no day selected", 0, {}, {}, {}, "DOVar7: 日付なし の合格 0 銘柄", "合格銘柄なし"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EveningNews news = ComposeEveningNews(c.day, c.hits, c.previous, c.held);
    EXPECT_EQ(news.title, c.title);
    EXPECT_EQ(news.body, c.body);
  }
}

// 1301 hits from the first day of the search week on; 1302, whose month
// before the search month closed flat, never does.
class EveningNewsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.List(1001, "基準指数");
    // The reference 1001 gets only daily bars, while each stock gets monthly, weekly and daily
    // bars.
    store_.Bars("d", 1001, Days(testing::kSearchDaySlot, 1000));
    store_.List(1301, "テスト一号");
    store_.Bars("m", 1301, Months(false));
    store_.Bars("w", 1301, Weeks(WeekShape::kRallyThenPause));
    store_.Bars("d", 1301, Days(testing::kSearchDaySlot));
    store_.List(1302, "テスト二号");
    store_.Bars("m", 1302, Months(true));
    store_.Bars("w", 1302, Weeks(WeekShape::kRallyThenPause));
    store_.Bars("d", 1302, Days(testing::kSearchDaySlot));
  }

  ScreenStore store_;
};

TEST_F(EveningNewsStore, PreviousDayHitsAreThoseOfARunOfThatDayAndNoFileIsWritten) {
  // This is the search day's zero-based index. Four days earlier lies in the week before, when
  // 1301 does not yet hit.
  const int search_index = testing::kSearchDaySlot - 1;
  struct Case {
    const char* name;
    int selected_index;
    std::set<std::string> want;
  };
  const Case cases[] = {
      {"the day before in the same week", search_index, {"1301"}},
      {"the day before in the week before", search_index - 4, {}},
      {"no day before", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A universe file that the news must leave as it is.
    store_.Write("store/KENKUBUN.TBL", "left as it was");
    Session session = StartedSession(store_);
    RunRequest request;
    request.selected_index = c.selected_index;
    const std::set<std::string> codes =
        PreviousDayHitCodes(session, request, session.bars.last_bar);
    EXPECT_EQ(codes, c.want);
    EXPECT_EQ(store_.Read("store/KENKUBUN.TBL"), "left as it was");
    // Index 0 has no earlier day to run, so the comparison run is skipped.
    if (c.selected_index < 1) continue;
    // The same as a run of the day before finds.
    Session fresh = StartedSession(store_);
    testing::SilentObserver silent;
    RunRequest previous = request;
    // Stepping the index back by one turns the same request into a run of the day before.
    --previous.selected_index;
    std::set<std::string> run_codes;
    for (const Hit& hit : RunScreening(fresh, previous, silent).hits) run_codes.insert(hit.code);
    EXPECT_EQ(codes, run_codes);
  }
}

TEST_F(EveningNewsStore, HeldCodesComeFromEveryUserListOfTheStore) {
  // Each list starts with a quoted title line followed by code,name lines. The codes of every list
  // that is read are merged into one set, so 1301 and 7203 from one file join 6758 from the other.
  store_.Write("store/Myfund1.txt", Utf8ToSjis("\"保有\"\r\n1301,テスト一号\r\n7203,トヨタ\r\n"));
  store_.Write("store/Myfund12.txt", Utf8ToSjis("\"監視\"\r\n6758,ソニー\r\n"));
  // Not a user list of category 13, or one that ends inside a pair.
  store_.Write("store/Myfund123.txt", Utf8ToSjis("\"x\"\r\n1111,a\r\n"));
  store_.Write("store/Myfundab.txt", Utf8ToSjis("\"x\"\r\n2222,b\r\n"));
  store_.Write("store/Myfund3.txt", Utf8ToSjis("\"x\"\r\n3333\r\n"));
  EXPECT_EQ(UserListCodes(store_.store_path()), (std::set<std::string>{"1301", "6758", "7203"}));
}

}  // namespace
}  // namespace dovar7
