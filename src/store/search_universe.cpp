#include "store/search_universe.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "util/coding.h"
#include "util/error.h"
#include "util/file_bytes.h"
#include "util/number_text.h"
#include "util/numeric_value.h"
#include "util/record_file.h"
#include "util/round_to_single.h"
#include "util/shift_jis.h"
#include "util/text_items.h"
#include "util/utf8.h"

namespace dovar7 {

const std::array<std::string_view, kCategoryCount> kCategoryCaptions = {
    "全銘柄",
    "東証",
    "東証１部",
    "東証２部",
    "大証",
    "大証１部",
    "大証２部",
    "名証",
    "店頭銘柄",
    "日経平均採用銘柄",
    "日経３００採用銘柄",
    "信用銘柄",
    "その他（地方上場など）",
    "ユーザー銘柄(1～99)",
    "",
};

std::string_view CodeTableOfCategory(int category) {
  static constexpr std::string_view kTables[kCategoryCount] = {
      "",
      "T0Code.Tbl",
      "T1Code.Tbl",
      "T2Code.Tbl",
      "O0Code.Tbl",
      "O1Code.Tbl",
      "O2Code.Tbl",
      "M0Code.Tbl",
      "TENCode.Tbl",
      "225Code.Tbl",
      "300Code.Tbl",
      "SHNCode.Tbl",
      "ETCCode.Tbl",
      "",
      "T0Code.Tbl",
  };
  return category >= 0 && category < kCategoryCount ? kTables[category] : "";
}

namespace {

// Returns `sjis` cut to `width` bytes and blank-padded; a double-byte
// character that the cut would split is left out whole, so that no lead byte
// without its second byte reaches the universe file.
std::string CutSjis(std::string_view sjis, std::size_t width) {
  std::size_t end = 0;
  while (end < sjis.size()) {
    const auto lead = static_cast<unsigned char>(sjis[end]);
    const std::size_t length =
        (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
    if (end + length > width) break;
    end += length;
  }
  std::string out(sjis.substr(0, end));
  out.resize(width, ' ');
  return out;
}

// Collects the universe records and shows the progress line for each.
class UniverseWriter {
 public:
  explicit UniverseWriter(UniverseObserver& observer)
      : observer_(observer), shows_progress_(observer.ShowsStatus(StatusLine::kRecordCount)) {
    // Room for all nine master lists at once: the memory is taken as it is
    // filled, and the records are never moved while they grow.
    records_.reserve(9 * 1000 * kUniverseRecordSize);
  }

  // Adds an instrument with the Shift-JIS bytes `sjis_name` of its
  // 16-character name (16 bytes for a master record, up to 32 for a user list).
  // The name field is the name and four blanks, cut at 20 bytes.
  void Add(float code, std::string_view sjis_name) {
    ++count_;
    const std::string code_text =
        Utf8Fit(GeneralNumber(code, kSingleDigits, false), kUniverseCodeWidth);
    const std::size_t at = records_.size();
    records_.resize(at + kUniverseRecordSize, '\0');
    records_.replace(at, kUniverseCodeWidth, code_text);
    std::string name(sjis_name);
    name.append(4, ' ');
    records_.replace(at + kUniverseCodeWidth, kUniverseNameWidth,
                     CutSjis(name, kUniverseNameWidth));
    if (!shows_progress_) return;
    observer_.ShowStatus(StatusLine::kRecordCount, "銘柄数:" + NumberText(count_) + "  銘柄" +
                                                       NumberText(code) + " " +
                                                       sjis_.ToUtf8(sjis_name));
  }

  const std::string& records() const { return records_; }
  std::string TakeRecords() { return std::move(records_); }

 private:
  UniverseObserver& observer_;
  const bool shows_progress_;
  SjisConverter sjis_;
  int count_ = 0;
  std::string records_;
};

std::string_view NameBytes(std::span<const std::uint8_t> master_record) {
  return {reinterpret_cast<const char*>(master_record.data()) + 4, 16};
}

// Master list "INDEX"k of the store, its 1000 records at most.
RecordFile ReadMasterList(const std::string& data_path, int k, const StoreFiles* files) {
  const std::string name = "INDEX" + std::to_string(k);
  constexpr std::size_t kRecords = 1000;
  if (std::optional<std::string> held = HeldStoreFile(files, data_path, name, IfMissing::kEmpty)) {
    held->resize(std::min(held->size(), kMasterRecordSize * kRecords));
    return RecordFile(std::move(*held), kMasterRecordSize);
  }
  return RecordFile::Read(data_path + name, kMasterRecordSize, kRecords);
}

// The text items of the store file `name`.
TextItemReader OpenText(const std::string& data_path, std::string_view name,
                        const StoreFiles* files) {
  const std::string path = data_path + std::string(name);
  if (std::optional<std::string> held = HeldStoreFile(files, data_path, name, IfMissing::kFail)) {
    return TextItemReader(SjisToUtf8(*held), path);
  }
  return TextItemReader::Open(path);
}

// Category 0: every non-empty record of the nine master lists, in order.
void AddAllInstruments(const std::string& data_path, const StoreFiles* files,
                       UniverseWriter& writer) {
  for (int k = 1; k <= 9; ++k) {
    const RecordFile list = ReadMasterList(data_path, k, files);
    for (std::size_t r = 1; r <= 1000; ++r) {
      const auto record = list.Record(r);
      const float code = DecodeSingle(record.data());
      if (code != 0) writer.Add(code, NameBytes(record));
    }
  }
}

// Returns `value` as a single-precision code read from the text file `path`:
// a value beyond the single range is an overflow.
float SingleCode(double value, const std::filesystem::path& path) {
  if (!FitsSingle(value)) throw Error(kOverflow, path);
  return static_cast<float>(value);
}

// Categories 1-12 and 14: the codes of a code table found in their master list.
void AddCodeTable(const std::string& data_path, std::string_view table, const StoreFiles* files,
                  UniverseWriter& writer) {
  const std::string path = data_path + std::string(table);
  TextItemReader reader = OpenText(data_path, table, files);
  std::map<int, RecordFile> lists;  // each master list is read once per build
  while (!reader.AtEnd()) {
    // A code is a single: "2000.00001" is 2000.
    const float c = SingleCode(reader.ReadNumber(), path);
    // A code below 1 has no master record.
    if (!(c >= 1)) throw Error(kBadRecordNumber, path);
    // Record r is c modulo 1000 and the list is the first digit of c, both of
    // the code rounded to a 32-bit whole number; an exact thousand is record
    // 1000 of the list before.
    const double whole = std::nearbyint(static_cast<double>(c));
    if (whole > 2147483647.0) throw Error(kOverflow, path);
    const auto code = static_cast<long long>(whole);
    long long r = code % 1000;
    long long listed = code;
    if (r == 0) {
      r = 1000;
      listed = code - 1000;
    }
    const int k = std::to_string(listed).front() - '0';
    auto it = lists.find(k);
    if (it == lists.end()) {
      it = lists.emplace(k, ReadMasterList(data_path, k, files)).first;
    }
    const auto record = it->second.Record(static_cast<std::size_t>(r));
    const float master_code = DecodeSingle(record.data());
    if (master_code != 0 && master_code == c) writer.Add(master_code, NameBytes(record));
  }
}

// Category 13: the user list, a title item and then (code, name) pairs. A
// code is the numeric value of its text as a single.
void AddUserList(const std::string& data_path, const std::string& number, const StoreFiles* files,
                 UniverseWriter& writer) {
  const std::string path = data_path + "Myfund" + number + ".txt";
  TextItemReader reader = OpenText(data_path, "Myfund" + number + ".txt", files);
  reader.ReadItem();
  while (!reader.AtEnd()) {
    const std::string code_text = reader.ReadItem();
    const std::string name = reader.ReadItem();
    writer.Add(SingleCode(NumericValue(code_text), path), Utf8ToSjis(Utf8Fit(name, 16)));
  }
}

void ReportError(int number, UniverseObserver& observer) {
  const bool missing = number == kFileNotFound || number == kPathNotFound;
  const std::string text =
      missing ? "検索対象の銘柄ファイルがありません。\n\rもう一度選択し直して下さい。"
              : "読み込み中にエラーが発生しました。\n\rもう一度読み込みして下さい。";
  observer.ShowMessage("エラー番号　" + NumberText(number), text);
}

// The universe was built but could not be saved: the run goes on with it.
void WarnNotSaved(const Error& error, UniverseObserver& observer) {
  std::string text = "検索対象の銘柄を KENKUBUN.TBL に保存できませんでした。\n\r" +
                     std::string(error.description());
  if (!error.detail().empty()) text += " " + error.detail();
  text += " (" + error.path().string() + ")\n\r作成した検索対象でこのまま検索します。";
  observer.ShowMessage("エラー番号　" + NumberText(error.number()), text);
}

}  // namespace

UniverseBuild BuildSearchUniverse(const std::string& data_path, const UniverseChoice& choice,
                                  UniverseObserver& observer, const StoreFiles* files) {
  const std::string path = data_path + "KENKUBUN.TBL";
  UniverseWriter writer(observer);
  UniverseBuild build;
  try {
    if (choice.category == 0) {
      AddAllInstruments(data_path, files, writer);
    } else if (choice.category == kUserListCategory) {
      AddUserList(data_path, choice.user_list_number, files, writer);
    } else {
      const std::string_view table = CodeTableOfCategory(choice.category);
      if (table.empty()) throw Error(kBadFileName);
      AddCodeTable(data_path, table, files, writer);
    }
  } catch (const Error& e) {
    build.error = e;
  }
  // Written whole or not at all, and never through a link: "KENKUBUN.TBL"
  // linked to a master list must not overwrite the list. The records added
  // before a build error are kept, as the file always showed them.
  try {
    if (files == nullptr) ReplaceFileAtomically(path, writer.records(), AtLink::kReplaceLink);
  } catch (const Error& e) {
    if (!build.error) build.not_saved = e;
  }
  if (build.error) {
    ReportError(build.error->number(), observer);
  } else if (build.not_saved) {
    WarnNotSaved(*build.not_saved, observer);
  }
  build.records = writer.TakeRecords();
  return build;
}

std::string PlainLineBreaks(std::string_view text) {
  std::string plain(text);
  for (std::size_t p; (p = plain.find("\n\r")) != std::string::npos;) plain.replace(p, 2, "\n");
  return plain;
}

}  // namespace dovar7
