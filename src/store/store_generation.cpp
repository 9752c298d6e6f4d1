/*
 * Writes and reads a store folder's generation number and compares it with the number held by the
 * market archive in the folder above. CheckStoreFollowsArchive finds the folder with StoreFolderOf
 * and reads its number with ReadStoreGeneration. It opens the archive only when both the
 * generation file and the archive exist. A missing file or an unreadable archive passes, and only
 * two differing numbers throw.
 */
#include "store/store_generation.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "store/market_archive.h"
#include "util/error.h"

namespace dovar7 {

std::string StoreGenerationText(std::int64_t generation) {
  return std::to_string(generation) + "\n";
}

std::optional<std::int64_t> ReadStoreGeneration(const std::filesystem::path& store_dir) {
  std::ifstream in(store_dir / kStoreGenerationFile, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text(std::istreambuf_iterator<char>(in), {});
  std::int64_t generation = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), generation);
  // The file must hold exactly the digits and one line feed: "12\n" gives 12, while "12", "12\r\n"
  // and "-3\n" all give -1.
  if (error != std::errc() || generation < 0 ||
      std::string_view(end, text.data() + text.size()) != "\n") {
    return -1;
  }
  return generation;
}

std::filesystem::path StoreFolderOf(const std::string& data_path) {
  std::filesystem::path folder(data_path);
  // "work/store/" names the folder "work/store", whose parent is "work".
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder;
}

void CheckStoreFollowsArchive(const std::string& data_path) {
  const std::filesystem::path store = StoreFolderOf(data_path);
  const std::optional<std::int64_t> generation = ReadStoreGeneration(store);
  if (!generation) return;
  // A store folder with no parent, such as "store", is checked against the archive of the current
  // folder.
  const std::filesystem::path workdir = store.parent_path().empty() ? "." : store.parent_path();
  const std::filesystem::path archive_path = MarketArchive::PathIn(workdir);
  std::error_code ec;
  // The error_code overload keeps a failed status query from throwing; it counts as no archive,
  // and the check passes.
  if (!std::filesystem::is_regular_file(archive_path, ec)) return;
  std::int64_t archived = 0;
  try {
    archived = MarketArchive(archive_path, MarketArchive::Mode::kRead).StoreGeneration();
  } catch (const Error&) {
    // An archive that cannot be read says nothing of the store; the store
    // still screens, and what reads the archive reports its fault.
    return;
  }
  // Equal numbers mean the last import finished. Anything else means the store and the archive
  // came from different imports.
  if (archived == *generation) return;
  throw Error::Plain(kPathFileAccessError,
                     store.string() + ": this store is not the one the market archive " +
                         archive_path.string() + " gave (store generation " +
                         std::to_string(*generation) + ", archive " + std::to_string(archived) +
                         "): an import was stopped before it finished; dovar7-import --out " +
                         workdir.string() + " builds the store again from the archive",
                     store);
}

}  // namespace dovar7
