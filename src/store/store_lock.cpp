#include "store/store_lock.h"

#include "util/store_path.h"

namespace dovar7 {

StoreLock::StoreLock(const std::string& data_path, FileSystem& file_system)
    // With a separator at its end, a missing store folder is a missing path
    // (76) even where the folder above it exists.
    : lock_(ResolveStorePath(data_path.empty() ? "." : data_path) / "", data_path,
            "このデータは別の DOVar7 が使用中です。終了してから実行して下さい。", file_system) {}

}  // namespace dovar7
