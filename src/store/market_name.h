#ifndef DOVAR7_STORE_MARKET_NAME_H_
#define DOVAR7_STORE_MARKET_NAME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "store/store_files.h"
#include "util/record_file.h"

namespace dovar7 {

// "GYOSEKI.DAT" holds one fixed 180-byte Shift-JIS record per stock code:
// record n (from 1) at byte offset 180 * (n - 1) is the stock whose code is n.
constexpr std::size_t kListingRecordSize = 180;

// Returns the market name for the two-character market code, characters 29
// and 30 of a decoded "GYOSEKI.DAT" record ("T1" -> "プライム", "J7" ->
// "ＪＡＳＭＭ", "M?" -> "名証", ...; "0" for anything not in the table).
std::string MarketNameOfCode(std::string_view market_code);

// Returns the market name of the stock `stock_code` from record
// `stock_code` of data_path + "GYOSEKI.DAT". A code beyond the end of the
// file, or a missing file, reads as an empty record and gives "0"; nothing is
// created; a code below 1 names no record and gives "0". The market code is taken after decoding,
// so a double-byte character in the first 28 bytes counts as one character.
std::string MarketName(const std::string& data_path, std::int16_t stock_code);

// The same from `listing`, the records of "GYOSEKI.DAT" read before.
std::string MarketName(const RecordFile& listing, std::int16_t stock_code);

// "GYOSEKI.DAT" of a store for one run: the first kRecordsReadAlone names
// read their own records; the next reads the file once and keeps it, so a run
// with thousands of hits reads it once. Errors of a read are thrown from the
// MarketName that made it, as MarketName(data_path, ...) throws them.
class MarketListing {
 public:
  // With `files`, the store in memory: the file is taken from there.
  explicit MarketListing(std::string data_path, const StoreFiles* files = nullptr)
      : data_path_(std::move(data_path)), files_(files) {}

  std::string MarketName(std::int16_t stock_code);
  const StoreFiles* files() const { return files_; }

 private:
  static constexpr int kRecordsReadAlone = 256;

  std::string data_path_;
  const StoreFiles* files_;
  int records_read_alone_ = 0;
  std::optional<RecordFile> records_;
};

}  // namespace dovar7

#endif  // DOVAR7_STORE_MARKET_NAME_H_
