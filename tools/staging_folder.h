// A folder that is written beside its final place and renamed into it once
// complete, so that a failed or interrupted write never leaves a partial
// folder at the final path.
#ifndef DOVAR7_TOOLS_STAGING_FOLDER_H_
#define DOVAR7_TOOLS_STAGING_FOLDER_H_

#include <filesystem>

namespace dovar7::tools {

class StagingFolder {
 public:
  // Creates a new hidden folder beside `final_dir` (".<name>.partial-XXXXXX").
  // Throws std::runtime_error when `final_dir` exists and is not an empty
  // folder, or when the folder cannot be created.
  explicit StagingFolder(std::filesystem::path final_dir);
  // Removes the staging folder with everything in it unless Commit succeeded.
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // The folder to write into.
  const std::filesystem::path& path() const { return path_; }
  // The final place, as an absolute path.
  const std::filesystem::path& final_path() const { return final_; }

  // Renames the staging folder to the final path (an empty folder there is
  // replaced). Throws std::runtime_error when the rename fails.
  void Commit();

 private:
  std::filesystem::path final_;
  std::filesystem::path path_;
  bool committed_ = false;
};

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_STAGING_FOLDER_H_
