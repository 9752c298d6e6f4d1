#include "store/market_name.h"

#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "util/file_bytes.h"
#include "util/record_file.h"
#include "util/shift_jis.h"
#include "util/utf8.h"

namespace dovar7 {

std::string MarketNameOfCode(std::string_view market_code) {
  const std::string_view first = Utf8Left(market_code, 1);
  const std::string_view second = Utf8Mid(market_code, 1, 1);
  std::string name = "0";
  if (first == "T") {
    if (second == "1") name = "プライム";
    if (second == "2") name = "スタンダード";
    if (second == "3") name = "グロース";
    if (second == "4") name = "東証";
  }
  // The first character decides the others; "T" is not among them.
  static constexpr struct {
    std::string_view letter, name;
  } kByFirstLetter[] = {
      {"M", "名証"}, {"K", "京都"}, {"H", "広島"},     {"F", "福証"},
      {"N", "新潟"}, {"S", "札証"}, {"A", "マザーズ"}, {"B", "ヘラクレス"},
  };
  for (const auto& entry : kByFirstLetter) {
    if (first == entry.letter) name = entry.name;
  }
  if (first == "J") name = second == "7" ? "ＪＡＳＭＭ" : "ＪＡＳ";
  return name;
}

std::string MarketName(const std::string& data_path, std::int16_t stock_code) {
  if (stock_code < 1) return "0";  // not a record number
  return MarketName(RecordFile::Read(data_path + "GYOSEKI.DAT", kListingRecordSize,
                                     static_cast<std::size_t>(stock_code)),
                    stock_code);
}

namespace {

std::string MarketNameOfRecord(std::span<const std::uint8_t> record) {
  const std::string text =
      SjisToUtf8(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
  return MarketNameOfCode(Utf8Mid(text, 28, 2));
}

}  // namespace

std::string MarketName(const RecordFile& listing, std::int16_t stock_code) {
  if (stock_code < 1) return "0";  // not a record number
  return MarketNameOfRecord(listing.Record(static_cast<std::size_t>(stock_code)));
}

std::string MarketListing::MarketName(std::int16_t stock_code) {
  if (stock_code < 1) return "0";  // not a record number: nothing to read
  if (!records_) {
    if (std::optional<std::string> held =
            HeldStoreFile(files_, data_path_, "GYOSEKI.DAT", IfMissing::kEmpty)) {
      records_ = RecordFile(std::move(*held), kListingRecordSize);
    }
  }
  // The first names read their records alone, which costs a run with few
  // hits next to nothing; a run with many reads the file once.
  if (!records_ && records_read_alone_ < kRecordsReadAlone) {
    ++records_read_alone_;
    std::array<std::uint8_t, kListingRecordSize> record{};  // zeros where the file ends
    ReadFileAt(data_path_ + "GYOSEKI.DAT", IfMissing::kEmpty,
               std::uint64_t{kListingRecordSize} * static_cast<std::uint64_t>(stock_code - 1),
               record);
    return MarketNameOfRecord(record);
  }
  // A stock code is a 16-bit record number: what lies beyond its largest
  // record is never read.
  if (!records_) {
    records_ = RecordFile::Read(data_path_ + "GYOSEKI.DAT", kListingRecordSize,
                                std::numeric_limits<std::int16_t>::max());
  }
  return dovar7::MarketName(*records_, stock_code);
}

}  // namespace dovar7
