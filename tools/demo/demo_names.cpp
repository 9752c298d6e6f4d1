/*
 * Makes a company name from one or two prefixes, an industry word chosen by the code's range, and
 * sometimes a holding suffix, and keeps drawing until the name fits eight characters.
 */
#include "demo/demo_names.h"

#include <array>
#include <span>
#include <string_view>

#include "util/utf8.h"

namespace dovar7::tools {
namespace {

constexpr std::string_view kPrefixes[] = {
    "東洋",   "日本",   "大和",   "三協",   "中央",    "富士",   "昭和",   "平和",   "東亜",
    "北海",   "西日本", "関東",   "九州",   "東北",    "中部",   "新光",   "大同",   "太陽",
    "朝日",   "旭",     "丸和",   "山陽",   "南海",    "北陸",   "日東",   "東邦",   "明和",
    "共栄",   "協和",   "三栄",   "光洋",   "日進",    "大成",   "菱和",   "第一",   "泉",
    "桜",     "若葉",   "青葉",   "白鳥",   "アサヒ",  "サクラ", "ミドリ", "ヤマト", "ツバサ",
    "ホクト", "ナンブ", "トーワ", "ダイワ", "ニッコー"};

// Industry words by the leading digits of the code.
struct Industry {
  int first_code;  // the range runs up to the next entry
  std::array<std::string_view, 6> words;
};
constexpr Industry kIndustries[] = {
    {1300, {"水産", "農林", "漁業", "水産", "種苗", "農産"}},
    {1400, {"建設", "工務店", "組", "ハウス", "建工", "住宅"}},
    {2000, {"食品", "製菓", "製粉", "乳業", "酒造", "フーズ"}},
    {3000, {"紡績", "繊維", "製紙", "商店", "ストア", "百貨店"}},
    {4000, {"化学", "化成", "製薬", "薬品", "ソフト", "システム"}},
    {5000, {"石油", "ゴム", "硝子", "セメント", "製鋼", "金属"}},
    {6000, {"機械", "製作所", "重工", "電機", "電子", "精機"}},
    {7000, {"自動車", "自工", "造船", "光学", "精密", "工業"}},
    {8000, {"商事", "物産", "銀行", "証券", "不動産", "リース"}},
    {9000, {"鉄道", "運輸", "海運", "倉庫", "電力", "通信"}},
};

}  // namespace

std::string DemoCompanyName(int code, Random& random) {
  const Industry* industry = &kIndustries[0];
  // The table is ascending, so the last entry at or below the code wins. For example, 4523 maps to
  // the 4000 entry, and codes below 1300 get the first entry.
  for (const Industry& candidate : kIndustries) {
    if (code >= candidate.first_code) industry = &candidate;
  }
  // Two long prefixes, a long word and the suffix can reach 14 characters. Such a name is rejected
  // and drawn again, which uses more of the caller's draws.
  for (;;) {
    std::string name(kPrefixes[random.Below(std::size(kPrefixes))]);
    if (random.Chance(0.15)) name += kPrefixes[random.Below(std::size(kPrefixes))];
    name += industry->words[random.Below(static_cast<int>(industry->words.size()))];
    if (random.Chance(0.2)) name += "ＨＤ";
    if (Utf8Length(name) <= 8) return name;
  }
}

}  // namespace dovar7::tools
