// Which store of a working folder its market archive gave. Each import
// raises the archive's store generation in its transaction and writes the
// same number into the store it builds; the store is swapped in before the
// archive commits. So a store whose number the archive beside it does not
// hold is one whose import never finished, and a program refuses to screen
// it rather than screen a day the archive does not know.
#ifndef DOVAR7_STORE_STORE_GENERATION_H_
#define DOVAR7_STORE_STORE_GENERATION_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace dovar7 {

// The file in a store folder that holds its generation: the number in
// decimal and a line feed. No run reads it; it moves with the folder.
inline constexpr const char* kStoreGenerationFile = ".archive-generation";

// The bytes of the generation file for `generation`.
std::string StoreGenerationText(std::int64_t generation);

// The generation of the store folder `store_dir`: none when it has no
// generation file (a store of the demo tool or of an earlier import), -1,
// which no archive holds, when the file does not hold a number.
std::optional<std::int64_t> ReadStoreGeneration(const std::filesystem::path& store_dir);

// The store folder of the data root `data_path` ("work/store/": "work/store").
std::filesystem::path StoreFolderOf(const std::string& data_path);

// Checks the store of the data root `data_path` against the market archive
// of the folder above it, where the store has a generation file and the
// archive can be read. Throws a plain Error naming the store, and how to
// build it again from the archive, when their generations differ.
void CheckStoreFollowsArchive(const std::string& data_path);

}  // namespace dovar7

#endif  // DOVAR7_STORE_STORE_GENERATION_H_
