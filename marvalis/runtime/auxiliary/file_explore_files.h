// The walk with transfer filters: each filter's folder below the root is walked in turn with the
// filter's pattern; a recursive filter applies it in every folder below.
#pragma once

#include <string>
#include <vector>

#include "runtime/auxiliary/file_explore_base.h"

namespace NAuxiliary {

class IFileExploreFilter;

class CExploreFiles : public CHFSExplorerBase {
 public:
  // base_folder_matches: the base folder of a filter whose pattern takes every name is itself an
  // item (as a deletion wants, so that it removes the folder too).
  explicit CExploreFiles(bool base_folder_matches = false) : base_folder_matches_(base_folder_matches) {}

 protected:
  bool ReportEmptyFolders() const override;
  bool Begin(const IFileExploreFilterList& filters) override;
  void Run() override;
  void ExploreFolder() override;

 private:
  void ExploreSubfolders(std::vector<std::u16string>& matched_folders);

  const IFileExploreFilterList* filters_ = nullptr;
  const IFileExploreFilter* filter_ = nullptr;
  DWORD option_bits_ = 0;  // copied into every record of the current filter
  bool base_folder_matches_;
  LONG filter_index_ = 0;
  int match_everything_depth_ = 0;
};

// Walks root with a fresh CExploreFiles and returns its result.
int64_t ExploreFiles(const IAbsoluteFilePath& root, IFileVisitorFilter& visitor_filter, IFileVisitor& visitor,
                     const IFileExploreFilterList& filters);

}  // namespace NAuxiliary
