// Which files an upload takes, by comparison with the server's listing: the state that the
// repository code's upload visitor filter keeps while a walk runs (the folders entered so far,
// the local root and the listing), and the tests on it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kx/types.h"

namespace NAuxiliary {

struct CFileInfo;

class CUploadSelection {
 public:
  struct Listed {
    LONG time = 0;  // seconds since 1970-01-01 UTC, 32-bit
    DWORD size = 0;
  };

  // root: the local folder the walk starts from, written with or without a trailing backslash.
  explicit CUploadSelection(std::u16string root);

  // Notes a file of the server's listing, by its path relative to the root.
  void AddListed(const std::u16string& relative_path, LONG time, DWORD size);

  // The relative folder being walked followed by a backslash; empty at the top.
  std::u16string CurrentPrefix() const;
  // Notes that the walk enters the folder of record (for the base folder of a filter, ".\", the
  // current folder again); always accepts.
  bool MayEnterFolder(const CFileInfo& record);
  // Notes that the walk left the folder last entered.
  void FolderLeft();
  // True when the file name of the current folder is not listed, or differs from its listing.
  bool IsNewOrChanged(const WCHAR* name) const;

 private:
  struct ListingOrder {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
  };

  std::u16string root_;
  std::vector<std::u16string> folders_;
  std::map<std::u16string, Listed, ListingOrder> listing_;
};

}  // namespace NAuxiliary
