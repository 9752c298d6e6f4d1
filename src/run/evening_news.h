#ifndef DOVAR7_RUN_EVENING_NEWS_H_
#define DOVAR7_RUN_EVENING_NEWS_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "run/hit.h"
#include "run/screening_run.h"
#include "store/session.h"

namespace dovar7 {

// What a single-date run tells the trader after it: the desktop notification's
// summary and body, and the mail's subject and text.
struct EveningNews {
  std::string title;  // "DOVar7: 2026-12-11 の合格 5 銘柄"
  std::string body;   // the new hits, then the hits among the user's lists
};

// The news of the hits `hits` of `day` (YYYYMMDD; 0: no day selected):
// a hit whose code is not among `previous_codes` (the hits of the trading day
// before) is new, and one whose code is among `held_codes` (the codes of the
// user lists) is held. Each is named by its code and its shown name, in the
// order of the run.
EveningNews ComposeEveningNews(std::int32_t day, const std::vector<Hit>& hits,
                               const std::set<std::string>& previous_codes,
                               const std::set<std::string>& held_codes);

// The codes of the hits that a run of `request` would find on the trading day
// before request.selected_index, in the same universe and by the same rules.
// Writes no file: the universe is built without saving "KENKUBUN.TBL". Empty
// when there is no day before, or when the universe cannot be built (the run
// of the day itself reports that). `carried_last_bar` is session.bars.last_bar
// as the run of the day starts with it. Throws the loaders' errors (Error).
std::set<std::string> PreviousDayHitCodes(const Session& session, const RunRequest& request,
                                          float carried_last_bar);

// The codes of every user list of the store at `data_path` ("Myfund<NN>.txt",
// NN one or two digits), as a run of category 13 reads them. A list that
// cannot be read is passed over: it names no held stock.
std::set<std::string> UserListCodes(const std::string& data_path);

// The news of the run `result` of `request` on `session`: its hits against
// those of the trading day before (PreviousDayHitCodes, with
// `carried_last_bar` as the run started) and the codes of the store's user
// lists. Throws the loaders' errors (Error).
EveningNews NewsOfRun(const Session& session, const RunRequest& request, const RunResult& result,
                      float carried_last_bar);

}  // namespace dovar7

#endif  // DOVAR7_RUN_EVENING_NEWS_H_
