// A folder that is written beside its final place and renamed into it once
// complete, so that a failed or interrupted write never leaves a partial
// folder at the final path.
#ifndef DOVAR7_TOOLS_STOREGEN_STAGING_FOLDER_H_
#define DOVAR7_TOOLS_STOREGEN_STAGING_FOLDER_H_

#include <filesystem>

namespace dovar7::tools {

class StagingFolder {
 public:
  // Creates a new hidden folder beside `final_dir`
  // (".<name>.partial-<pid>-XXXXXX", <pid> this process).
  // Throws a plain Error when `final_dir` exists and is not an empty
  // folder (unless `may_exist`), or when the folder cannot be created.
  explicit StagingFolder(std::filesystem::path final_dir, bool may_exist = false);
  // Throws a plain Error when `final_dir` exists and is not an empty
  // folder; creates nothing.
  static void CheckFree(const std::filesystem::path& final_dir);

  // Removes the staging folder with everything in it unless Commit succeeded,
  // and the parent folders that the constructor created.
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // The folder to write into.
  const std::filesystem::path& path() const { return path_; }
  // The final place, as an absolute path.
  const std::filesystem::path& final_path() const { return final_; }

  // Renames the staging folder to the final path (an empty folder there is
  // replaced). Throws a plain Error when the rename fails.
  void Commit();

  // Swaps path()/`relative` with final_path()/`relative` in one step (a plain
  // rename when the latter does not exist), so that a reader of the final
  // folder sees either the old content or the new one. The old content then
  // lies in path() and goes with it. Throws a plain Error when the swap
  // fails; both sides are unchanged then.
  void ExchangeInto(const std::filesystem::path& relative);

  // Removes the folders ".<name>.partial-<pid>-XXXXXX" beside `final_dir`
  // whose process <pid> is gone (left by a tool that was killed), with
  // everything in them; returns how many. Errors are ignored.
  static int RemoveStale(const std::filesystem::path& final_dir);

  // Returns true iff `path` does not exist or is an empty folder.
  static bool IsMissingOrEmptyFolder(const std::filesystem::path& path);

 private:
  void RemoveCreatedParents() const;

  std::filesystem::path final_;
  std::filesystem::path path_;
  std::filesystem::path first_created_parent_;  // empty when every parent existed
  bool committed_ = false;
};

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_STOREGEN_STAGING_FOLDER_H_
