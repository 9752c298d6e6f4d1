#ifndef DOVAR7_WINDOW_UNIVERSE_OFFERS_H_
#define DOVAR7_WINDOW_UNIVERSE_OFFERS_H_

#include <string>
#include <string_view>
#include <vector>

#include "store/search_universe.h"

namespace dovar7 {

// A universe the window offers: what a run of it screens and how the list
// shows it.
struct UniverseOffer {
  UniverseChoice choice;
  std::string caption;  // UTF-8
  std::string file;     // the store file it is built from; empty for category 0
};

// The universes the store at `data_path` (as Session::data_path holds it)
// offers, in this order: 全銘柄 (category 0), always; the categories 1-12 and
// 14 whose code table the store holds, by category; the user lists
// "Myfund<NN>.txt" it holds, NN one or two digits from 1 to 99, by number,
// each captioned "ユーザー" NN and its title item. Names are matched without regard to
// letter case, as the run opens them. A store folder that cannot be listed
// offers category 0 alone (the run then reports what is wrong with it); a
// user list whose title cannot be read is offered without one.
std::vector<UniverseOffer> StoreUniverseOffers(const std::string& data_path);

// The text under which `choice` is remembered: "K" for category K, "13:NN"
// for the user list NN.
std::string UniverseKey(const UniverseChoice& choice);

}  // namespace dovar7

#endif  // DOVAR7_WINDOW_UNIVERSE_OFFERS_H_
